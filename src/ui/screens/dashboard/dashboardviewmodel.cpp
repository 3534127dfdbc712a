#include "dashboardviewmodel.h"

#include "formats.h"
#include "logging.h"
#include "nodeservice.h"
#include "request.h"

namespace ovrin {

DashboardViewModel::DashboardViewModel(QObject *parent) : ScreenViewModel(parent), m_revenueRows(this), m_lookup(this)
{
    m_lookup.setLogsEntry(true);
    connect(this, &ScreenViewModel::servicesChanged, this, [this] {
        m_lookup.abandon();
        m_lookup.setConsole(services() ? &services()->console() : nullptr);
    });
    connect(&m_lookup, &RevenueLookup::applied, this, [this](const RewardMap &rewards) {
        m_revenueRows.setRewards(rewards);
        Q_EMIT revenueChanged();
        stepEnded();
    });
    connect(&m_lookup, &RevenueLookup::failed, this, &DashboardViewModel::stepEnded);
}

void DashboardViewModel::stepEnded()
{
    if (m_openSteps > 0 && --m_openSteps == 0)
        setLoading(false);
}

QString DashboardViewModel::globalWorkload() const { return formatThousands(m_global.totalWorkload); }
QString DashboardViewModel::globalTasks() const { return displayAsReceived(m_global.totalTask); }
QString DashboardViewModel::globalNodes() const { return displayAsReceived(m_global.nodeNums); }
QString DashboardViewModel::myWorkload() const { return formatThousands(m_personal.totalWorkload); }
QString DashboardViewModel::myTasks() const { return formatThousands(m_personal.totalTask); }

void DashboardViewModel::load()
{
    if (!services())
        return;
    // The screen loads once per opening.
    if (m_loaded)
        return;
    m_loaded = true;
    m_openSteps = 3;
    setLoading(true);
    globalData();
    workerAddress();
    benefitList();
}

void DashboardViewModel::globalData()
{
    qCInfo(lcUi).noquote() << "globalData in";
    services()->console().globalStatistics(requestContext(), [this](Expected<QJsonValue> reply) {
        if (reply.ok() && isGoodReply(reply.value())) {
            const QJsonValue data = replyData(reply.value());
            qCInfo(lcUi).noquote() << "globalData data" << jsonForLog(data);
            m_global = NetworkTotals::fromJson(data);
            Q_EMIT globalChanged();
        }
        stepEnded();
    });
}

void DashboardViewModel::workerAddress()
{
    qCInfo(lcUi).noquote() << "workerAddress in";
    requestWorkerAccount([this](std::optional<QJsonValue> account) {
        if (!account)
            return stepEnded(); // and no totalTasks
        m_workerAccount = *account;
        totalTasks(m_workerAccount);
    });
}

void DashboardViewModel::totalTasks(const QJsonValue &workerAcc)
{
    qCInfo(lcUi).noquote() << "totalTasks in" << valueForLog(workerAcc);
    services()->console().statistics(workerAcc, requestContext(), [this](Expected<QJsonValue> reply) {
        if (reply.ok() && isGoodReply(reply.value())) {
            const QJsonValue data = replyData(reply.value());
            qCInfo(lcUi).noquote() << "totalTasks data" << jsonForLog(data);
            m_personal = WorkerTotals::fromJson(data);
            Q_EMIT personalChanged();
        }
        stepEnded();
    });
}

void DashboardViewModel::benefitList()
{
    qCInfo(lcUi).noquote() << "BenefitList in";
    services()->node().listBenefitAcc(requestContext(), [this](Expected<QJsonValue> reply) {
        if (!reply.ok() || !isGoodReply(reply.value()))
            return stepEnded();
        const QJsonValue data = replyData(reply.value());
        // A list is what the node sends; anything else gives no rows and no lookup.
        if (!data.isArray())
            return stepEnded();
        m_revenueRows.setAccounts(data.toArray());
        Q_EMIT revenueChanged();
        m_lookup.run(m_revenueRows.accounts());
    });
}

} // namespace ovrin
