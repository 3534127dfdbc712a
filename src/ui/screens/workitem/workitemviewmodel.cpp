#include "workitemviewmodel.h"

#include "consoleservice.h"
#include "formats.h"
#include "logging.h"
#include "nodeservice.h"
#include "request.h"
#include "shellservices.h"

#include <QDateTime>
#include <QJsonObject>
#include <QScopeGuard>

namespace ovrin {

namespace {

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
        m_openingSteps = 0;
        setLoading(false);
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
QVariant WorkItemViewModel::cpuUsage() const { return gaugeValue(jsonMember(m_hardware, "cpu_usage")); }
QVariant WorkItemViewModel::ramUsage() const { return gaugeValue(jsonMember(m_hardware, "ram_usage")); }
QVariant WorkItemViewModel::diskUsage() const { return gaugeValue(jsonMember(m_hardware, "disk_usage")); }
QString WorkItemViewModel::rewardTotal() const { return displayAsReceived(jsonMember(m_reward, "total")); }

QString WorkItemViewModel::maskedAddress() const
{
    // Absent or not yet known: the 24 asterisks alone.
    const QJsonValue address = m_currentAddress.isString() || m_currentAddress.isDouble() ? m_currentAddress
                                                                                          : QJsonValue(QString());
    return maskAccount(address);
}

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

void WorkItemViewModel::openingStepStarted()
{
    if (m_openingSteps++ == 0)
        setLoading(true);
}

void WorkItemViewModel::openingStepEnded()
{
    if (m_openingSteps > 0 && --m_openingSteps == 0)
        setLoading(false);
}

auto WorkItemViewModel::openingStepScope(bool atOpening)
{
    return qScopeGuard([this, atOpening] {
        if (atOpening)
            openingStepEnded();
    });
}

void WorkItemViewModel::startRefresh()
{
    if (m_refresh.isActive())
        return;
    m_refresh.start();
    Q_EMIT refreshingChanged();
}

void WorkItemViewModel::load()
{
    if (!services())
        return;
    // Held over the whole start, so that a step failing at once does not
    // end the opening before the next has started.
    openingStepStarted();
    const auto ended = openingStepScope(true);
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
    qCInfo(lcUi).noquote() << "runningState in" << (atOpening ? "true" : "false");
    if (atOpening)
        openingStepStarted();
    services()->node().getRunningState(requestContext(), [this, atOpening](Expected<QJsonValue> reply) {
        const auto ended = openingStepScope(atOpening);
        if (!reply)
            return;
        qCInfo(lcUi).noquote() << "runningState res" << jsonForLog(reply.value());
        if (!isGoodReply(reply.value()))
            return;
        const RunningState state = RunningState::fromJson(replyData(reply.value()));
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
    qCInfo(lcUi).noquote() << "TPPerSecond in";
    if (atOpening)
        openingStepStarted();
    services()->node().getRunningTp(requestContext(), [this, atOpening](Expected<QJsonValue> reply) {
        const auto ended = openingStepScope(atOpening);
        if (!reply)
            return;
        qCInfo(lcUi).noquote() << "TPPerSecond res" << jsonForLog(reply.value());
        if (!isGoodReply(reply.value()))
            return;
        m_rate = replyData(reply.value());
        startRefresh();
        touch();
    });
}

void WorkItemViewModel::nodeState(bool atOpening)
{
    qCInfo(lcUi).noquote() << "nodeState in";
    if (atOpening)
        openingStepStarted();
    services()->node().getRecvStatus(requestContext(), [this, atOpening](Expected<QJsonValue> reply) {
        const auto ended = openingStepScope(atOpening);
        if (!reply)
            return;
        qCInfo(lcUi).noquote() << "nodeState res" << jsonForLog(reply.value());
        if (!isGoodReply(reply.value(), false))
            return;
        const QJsonValue status = replyData(reply.value());
        // The line shows the flag as it stood when the screen opened.
        qCInfo(lcUi).noquote() << "nodeState" << valueForLog(status) << "false";
        m_receiving = isTruthy(status);
        startRefresh();
        touch();
    });
}

void WorkItemViewModel::gpuList()
{
    qCInfo(lcUi).noquote() << "GPUList in";
    openingStepStarted();
    services()->node().listGpuInfo(requestContext(), [this](Expected<QJsonValue> reply) {
        const auto ended = openingStepScope(true);
        if (!reply || !isGoodReply(reply.value()))
            return;
        m_gpus.setList(replyData(reply.value()));
    });
}

void WorkItemViewModel::hardware()
{
    qCInfo(lcUi).noquote() << "hardware in";
    openingStepStarted();
    services()->node().getHardwareInfo(requestContext(), [this](Expected<QJsonValue> reply) {
        const auto ended = openingStepScope(true);
        if (!reply || !isGoodReply(reply.value()))
            return;
        m_hardware = replyData(reply.value());
        touch();
    });
}

void WorkItemViewModel::currentBenefitAddress()
{
    qCInfo(lcUi).noquote() << "currentBenefitAddress in";
    openingStepStarted();
    services()->node().getCurrentBenefit(requestContext(), [this](Expected<QJsonValue> reply) {
        const auto ended = openingStepScope(true);
        if (!reply || !isGoodReply(reply.value()))
            return;
        m_currentAddress = replyData(reply.value());
        touch();
        // Started before this step ends, so the opening does not end between.
        currentBenefit(m_currentAddress, true);
    });
}

void WorkItemViewModel::currentBenefit(const QJsonValue &address, bool atOpening)
{
    qCInfo(lcUi).noquote() << "currentBenefit in" << valueForLog(address);
    if (atOpening)
        openingStepStarted();
    services()->console().totalReward(address, requestContext(),
                                      [this, address, atOpening](Expected<QJsonValue> reply) {
                                          const auto ended = openingStepScope(atOpening);
                                          if (!reply)
                                              return;
                                          qCInfo(lcUi).noquote() << "currentBenefit res" << jsonForLog(reply.value());
                                          // The reward of an account that is no longer the current one (a slow
                                          // reply from before "Switch Accounts") must not show under the new
                                          // address; among replies for the current one the last to come wins.
                                          if (!isGoodReply(reply.value()) || address != m_currentAddress)
                                              return;
                                          m_reward = replyData(reply.value());
                                          touch();
                                      });
}

void WorkItemViewModel::benefitList()
{
    qCInfo(lcUi).noquote() << "BenefitList in";
    openingStepStarted();
    services()->node().listBenefitAcc(requestContext(), [this](Expected<QJsonValue> reply) {
        const auto ended = openingStepScope(true);
        if (!reply || !isGoodReply(reply.value()))
            return;
        const QJsonValue data = replyData(reply.value());
        m_accounts = data.isArray() ? data.toArray() : QJsonArray();
        touch();
    });
}

void WorkItemViewModel::versionStep()
{
    openingStepStarted();
    services()->shell().appVersion(requestContext(), [this](Expected<QString> version) {
        const auto ended = openingStepScope(true);
        if (!version)
            return;
        m_version = version.value();
        touch();
    });
}

void WorkItemViewModel::startOrStop()
{
    if (!services())
        return;
    const bool wanted = !m_receiving;
    qCInfo(lcUi).noquote() << "startOrStop in";
    services()->node().updateRecvStatus(wanted, requestContext(), [this, wanted](Expected<QJsonValue> reply) {
        if (!reply)
            return;
        qCInfo(lcUi).noquote() << "startOrStop res" << jsonForLog(reply.value());
        if (!isGoodReply(reply.value(), false))
            return;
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
    services()->node().joinBenefitAcc(address, requestContext(), [this, address](Expected<QJsonValue> reply) {
        if (!reply)
            return;
        qCInfo(lcUi).noquote() << "switchBenefit res" << jsonForLog(reply.value());
        if (!isGoodReply(reply.value(), false))
            return;
        m_currentAddress = address;
        touch();
        currentBenefit(address, false);
    });
}

void WorkItemViewModel::switchMode(int type)
{
    if (!services())
        return;
    qCInfo(lcUi).noquote() << "switchMode in" << type;
    services()->node().switchMode(type, requestContext(), [](Expected<QJsonValue>) {});
}

} // namespace ovrin
