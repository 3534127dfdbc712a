/*
 * Gathers the network's totals, the owner's totals and each account's revenue, and offers the
 * figures as texts. load() reaches open(), which sends three requests at once; the worker's reply
 * sends a fourth for the owner's totals, and the account list starts the revenue lookup. Each
 * follow-up is counted before the step that led to it ends, so loading stays true until the whole
 * chain is done.
 */
#include "dashboardviewmodel.h"
#include "headstart.h"

#include "formats.h"
#include "logging.h"
#include "nodeservice.h"

namespace ovrin {

DashboardViewModel::DashboardViewModel(QObject *parent) : ScreenViewModel(parent), m_revenueRows(this), m_lookup(this)
{
    m_lookup.setLogsEntry(true);
    connect(this, &ScreenViewModel::servicesChanged, this, [this] {
        // By now the base has dropped its own pending requests and set the opening's count to
        // zero; the lookup gets its console separately, so it has to be stopped and switched here.
        m_lookup.abandon();
        m_lookup.setConsole(services() ? &services()->console() : nullptr);
    });
    connect(&m_lookup, &RevenueLookup::applied, this, [this](const RewardMap &rewards) {
        m_revenueRows.setRewards(rewards);
        Q_EMIT revenueChanged();
        // Balances the count that benefitList() raised before run(); without this, or its twin on
        // failed, loading would stay true.
        openingStepEnded();
    });
    connect(&m_lookup, &RevenueLookup::failed, this, &DashboardViewModel::openingStepEnded);
}

QString DashboardViewModel::globalWorkload() const { return formatThousands(m_global.totalWorkload); }
QString DashboardViewModel::globalTasks() const { return displayAsReceived(m_global.totalTask); }
QString DashboardViewModel::globalNodes() const { return displayAsReceived(m_global.nodeNums); }
QString DashboardViewModel::myWorkload() const { return formatThousands(m_personal.totalWorkload); }
QString DashboardViewModel::myTasks() const { return formatThousands(m_personal.totalTask); }

void DashboardViewModel::open()
{
    globalData();
    workerAddress();
    benefitList();
}

void DashboardViewModel::globalData()
{
    step({.name = "globalData", .logsData = true}, call(&ConsoleService::globalStatistics),
         [this](const NetworkTotals &totals) {
             m_global = totals;
             Q_EMIT globalChanged();
         });
}

void DashboardViewModel::workerAddress()
{
    step({.name = "workerAddress"}, call(&NodeService::getWorkerInfo), [this](const WorkerInfo &worker) {
        m_workerAccount = worker.workerAcc;
        // Called while the worker step is still counted: if it is the last one open, the count
        // goes from 1 to 2 here and back to 1 when that step ends, so loading does not flicker.
        totalTasks(m_workerAccount);
    });
}

void DashboardViewModel::totalTasks(const QJsonValue &workerAcc)
{
    step({.name = "totalTasks", .in = {valueForLog(workerAcc)}, .logsData = true},
         call(&ConsoleService::statistics, workerAcc), [this](const WorkerTotals &totals) {
             m_personal = totals;
             Q_EMIT personalChanged();
         });
}

void DashboardViewModel::benefitList()
{
    step({.name = "BenefitList"}, call(&NodeService::listBenefitAcc), [this](const AccountList &list) {
        // A list is what the node sends; anything else gives no rows and no lookup.
        if (!list.isList)
            return;
        m_revenueRows.setAccounts(list.addresses);
        Q_EMIT revenueChanged();
        // The opening goes on until the lookup has ended, however it ended.
        openingStepStarted();
        m_lookup.run(m_revenueRows.accounts());
    });
}

namespace {
const HeadStart::Registration<DashboardViewModel> kViewModel{"Dashboard"};
} // namespace

} // namespace ovrin
