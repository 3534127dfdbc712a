/*
 * Keeps the last good replies about the node's identity and hardware and builds the display texts
 * from them on demand. load() starts three requests, and each handler stores its own part, so the
 * replies can arrive in any order. A failed step leaves the former values in place. A shared
 * counter keeps the loading flag up until the last step has ended. Changes reach the screen
 * through touch(), called directly or by the GPU carousel's signals.
 */
#include "hardwareinformationviewmodel.h"

#include "formats.h"
#include "logging.h"
#include "nodeservice.h"
#include "request.h"

namespace ovrin {

HardwareInformationViewModel::HardwareInformationViewModel(QObject *parent) : ScreenViewModel(parent), m_gpus(this)
{
    connect(&m_gpus, &GpuCarousel::listChanged, this, &HardwareInformationViewModel::touch);
    connect(&m_gpus, &GpuCarousel::selectionChanged, this, &HardwareInformationViewModel::touch);
}

QString HardwareInformationViewModel::gpuCountText() const
{
    return QString::number(m_gpus.count()) + QStringLiteral(" GPUs");
}

QString HardwareInformationViewModel::nodeId() const { return displayAsReceived(m_nodeId); }
QString HardwareInformationViewModel::cpuName() const { return displayAsReceived(m_hardware.cpuName); }
QString HardwareInformationViewModel::ramText() const { return formatGiB(m_hardware.ramSize) + QStringLiteral(" GB"); }
QString HardwareInformationViewModel::diskText() const { return formatGiB(m_hardware.diskSize) + QStringLiteral("G"); }
QString HardwareInformationViewModel::cpuSpeedText() const { return displayAsReceived(m_hardware.cpuFrequency); }
QString HardwareInformationViewModel::cpuUsageText() const
{
    return displayAsReceived(m_hardware.cpuUsage) + QStringLiteral("%");
}
QString HardwareInformationViewModel::diskUsageText() const
{
    return displayAsReceived(m_hardware.diskUsage) + QStringLiteral("%");
}
QString HardwareInformationViewModel::ramUsageText() const
{
    return displayAsReceived(m_hardware.ramUsage) + QStringLiteral("%");
}

// The revision rises before the signal goes out, so a binding that rereads it on changed() sees
// the new number.
void HardwareInformationViewModel::touch()
{
    ++m_revision;
    Q_EMIT changed();
}

// Only a step that finds the counter at 0 raises the flag. With three requests waiting m_pending
// is 3; their replies take it to 2, 1 and 0, and only the last one clears the flag in end().
void HardwareInformationViewModel::begin()
{
    if (m_pending++ == 0)
        setLoading(true);
}

void HardwareInformationViewModel::end()
{
    if (--m_pending == 0)
        setLoading(false);
}

void HardwareInformationViewModel::load()
{
    if (!services())
        return;
    gpuList();
    hardware();
    workerAddress();
}

void HardwareInformationViewModel::gpuList()
{
    qCInfo(lcUi).noquote() << "GPUList in";
    begin();
    services()->node().listGpuInfo(requestContext(), [this](Expected<QJsonValue> reply) {
        if (reply.ok() && isGoodReply(reply.value()))
            m_gpus.setList(replyData(reply.value()));
        // Stands outside the condition, because a failed reply that skipped it would leave
        // m_pending above 0 and the screen loading.
        end();
    });
}

void HardwareInformationViewModel::hardware()
{
    qCInfo(lcUi).noquote() << "hardware in";
    begin();
    services()->node().getHardwareInfo(requestContext(), [this](Expected<QJsonValue> reply) {
        if (reply.ok() && isGoodReply(reply.value())) {
            m_hardware = HardwareInfo::fromJson(replyData(reply.value()));
            touch();
        }
        end();
    });
}

void HardwareInformationViewModel::workerAddress()
{
    qCInfo(lcUi).noquote() << "workerAddress in" << true;
    begin();
    requestWorkerAccount([this](std::optional<QJsonValue> account) {
        if (account) {
            m_nodeId = *account;
            touch();
        }
        end();
    });
}

} // namespace ovrin
