#include "workitemviewmodel.h"

#include "consoleservice.h"
#include "formats.h"
#include "headstart.h"
#include "logging.h"
#include "nodeservice.h"
#include "request.h"
#include "shellservices.h"

#include <QDateTime>
#include <QJsonObject>

namespace ovrin {

namespace {

// The default refresh period: 60 × 60 × 1000 = 3,600,000 ms, one hour.
constexpr int kHourMs = 3'600'000;

} // namespace

WorkItemViewModel::WorkItemViewModel(QObject *parent) : ScreenViewModel(parent), m_gpus(this)
{
    m_refresh.setInterval(kHourMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (!services())
            return;
        runningState(false);
        tpPerSecond(false);
        nodeState(false);
    });
    connect(&m_gpus, &GpuCarousel::selectionChanged, this, &WorkItemViewModel::touch);
    connect(&m_gpus, &GpuCarousel::listChanged, this, &WorkItemViewModel::touch);
    // A screen that lets its services go stops refreshing with them. Other
    // services drop every reply under way, the opening's with them.
    connect(this, &ScreenViewModel::servicesChanged, this, [this] {
        if (!services() && m_refresh.isActive()) {
            m_refresh.stop();
            Q_EMIT refreshingChanged();
        }
    });
}

QString WorkItemViewModel::rate() const { return displayAsReceived(m_rate); }
QString WorkItemViewModel::completedTasks() const { return displayAsReceived(m_completedTasks); }
QString WorkItemViewModel::networkLag() const { return displayAsReceived(m_networkLag); }
QString WorkItemViewModel::location() const { return displayAsReceived(m_location); }
QVariant WorkItemViewModel::cpuUsage() const { return gaugeValue(m_hardware.cpuUsage); }
QVariant WorkItemViewModel::ramUsage() const { return gaugeValue(m_hardware.ramUsage); }
QVariant WorkItemViewModel::diskUsage() const { return gaugeValue(m_hardware.diskUsage); }
QString WorkItemViewModel::rewardTotal() const { return displayAsReceived(m_reward.total); }

// A string or a number goes to maskAccount() as it came; any other JSON kind is replaced by an
// empty string first.
QString WorkItemViewModel::maskedAddress() const
{
    // Absent or not yet known: the 24 asterisks alone.
    const QJsonValue address = m_currentAddress.isString() || m_currentAddress.isDouble() ? m_currentAddress
                                                                                          : QJsonValue(QString());
    return maskAccount(address);
}

// Zero is refused because a QTimer with interval 0 fires on every pass of the event loop. An equal
// value is ignored, as setting the interval of a running timer starts its wait afresh.
void WorkItemViewModel::setRefreshIntervalMs(int ms)
{
    if (ms <= 0 || ms == m_refresh.interval())
        return;
    m_refresh.setInterval(ms);
    Q_EMIT refreshingChanged();
}

void WorkItemViewModel::touch()
{
    ++m_revision;
    Q_EMIT changed();
}

void WorkItemViewModel::startRefresh()
{
    // QTimer::start() on a running timer restarts it, so without this check each refresh reply
    // would push the next tick back.
    if (m_refresh.isActive())
        return;
    m_refresh.start();
    Q_EMIT refreshingChanged();
}

void WorkItemViewModel::open()
{
    runningState(true);
    tpPerSecond(true);
    nodeState(true);
    gpuList();
    hardware();
    currentBenefitAddress();
    benefitList();
    versionStep();
}

void WorkItemViewModel::runningState(bool atOpening)
{
    step({.name = "runningState", .in = {atOpening ? "true" : "false"}, .logsReply = true, .atOpening = atOpening},
         call(&NodeService::getRunningState), [this](const RunningState &state) {
             // Elapsed since the node started, by the local clock, computed once per reply.
             const auto started = numberFromVariant(state.runningTime.toVariant());
             const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
             m_runningTime = started ? formatDuration(QJsonValue(now - *started)) : QString();
             m_completedTasks = state.completedTaskCount;
             m_networkLag = state.delayTime;
             m_location = state.location;
             startRefresh();
             touch();
         });
}

void WorkItemViewModel::tpPerSecond(bool atOpening)
{
    // The screen takes no rate of 0, and shows any other `data` as received.
    step({.name = "TPPerSecond", .logsReply = true, .atOpening = atOpening}, ReplyCheck::Data,
         call(&NodeService::getRunningTp), [this](const QJsonValue &rate) {
             m_rate = rate;
             startRefresh();
             touch();
         });
}

void WorkItemViewModel::nodeState(bool atOpening)
{
    step({.name = "nodeState", .logsReply = true, .atOpening = atOpening}, call(&NodeService::getRecvStatus),
         [this](const QJsonValue &status) {
             // The line shows the flag as it stood when the screen opened.
             qCInfo(lcUi).noquote() << "nodeState" << valueForLog(status) << "false";
             m_receiving = isTruthy(status);
             startRefresh();
             touch();
         });
}

void WorkItemViewModel::gpuList()
{
    step({.name = "GPUList"}, call(&NodeService::listGpuInfo),
         [this](const GpuList &list) { m_gpus.setList(list.items); });
}

void WorkItemViewModel::hardware()
{
    step({.name = "hardware"}, call(&NodeService::getHardwareInfo), [this](const HardwareInfo &hardware) {
        m_hardware = hardware;
        touch();
    });
}

void WorkItemViewModel::currentBenefitAddress()
{
    // The screen takes no empty address, and keeps any other `data` as received.
    step({.name = "currentBenefitAddress"}, ReplyCheck::Data, call(&NodeService::getCurrentBenefit),
         [this](const QJsonValue &address) {
             m_currentAddress = address;
             touch();
             // Started before this step ends, so the opening does not end between.
             currentBenefit(m_currentAddress, true);
         });
}

void WorkItemViewModel::currentBenefit(const QJsonValue &address, bool atOpening)
{
    step({.name = "currentBenefit", .in = {valueForLog(address)}, .logsReply = true, .atOpening = atOpening},
         call(&ConsoleService::totalReward, address), [this, address](const RewardSummary &reward) {
             // The reward of an account that is no longer the current one (a slow
             // reply from before "Switch Accounts") must not show under the new
             // address; among replies for the current one the last to come wins.
             if (address != m_currentAddress)
                 return;
             m_reward = reward;
             touch();
         });
}

void WorkItemViewModel::benefitList()
{
    step({.name = "BenefitList"}, call(&NodeService::listBenefitAcc), [this](const AccountList &list) {
        m_accounts = list.addresses;
        touch();
    });
}

void WorkItemViewModel::versionStep()
{
    step(
        {.name = "version", .logsIn = false},
        [this](QObject *context, Callback<QString> done) { services()->shell().appVersion(context, std::move(done)); },
        [this](const QString &version) {
            m_version = version;
            touch();
        });
}

void WorkItemViewModel::startOrStop()
{
    if (!services())
        return;
    const bool wanted = !m_receiving;
    step({.name = "startOrStop", .logsReply = true, .atOpening = false}, call(&NodeService::updateRecvStatus, wanted),
         [this, wanted](Done) {
             m_receiving = wanted;
             touch();
         });
}

void WorkItemViewModel::switchBenefit()
{
    if (!services())
        return;
    qCInfo(lcUi).noquote() << "switchBenefit in";
    if (m_accounts.isEmpty()) {
        // Without a list there is no account to move to: asking the node to
        // join "no address" could only lose the one it has.
        qCInfo(lcUi).noquote() << "switchBenefit skipped: no profit accounts listed";
        return;
    }
    const QJsonValue address = nextAccount(m_accounts, m_currentAddress);
    step({.name = "switchBenefit", .logsIn = false, .logsReply = true, .atOpening = false},
         call(&NodeService::joinBenefitAcc, address), [this, address](Done) {
             m_currentAddress = address;
             touch();
             currentBenefit(address, false);
         });
}

void WorkItemViewModel::switchMode(int type)
{
    if (!services())
        return;
    // The reply is not used.
    step({.name = "switchMode", .in = {QString::number(type)}, .atOpening = false},
         call(&NodeService::switchMode, type), [](Done) {});
}

namespace {
// The window starts this screen's opening before the screen's view exists.
// The balance panel's background (WorkItemView.qml).
const HeadStart::Registration<WorkItemViewModel> kViewModel{"WorkItem", {"accountBg1"}};
} // namespace

} // namespace ovrin
