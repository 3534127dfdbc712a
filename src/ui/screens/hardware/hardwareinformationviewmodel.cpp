/*
 * Keeps the latest hardware reply and worker account as received and turns them into text whenever
 * a getter is read. The three opening steps write separate state, so their replies may come in any
 * order. Changes meet in touch(), which raises the revision and emits the one signal that all the
 * text properties notify on, so a single reply makes the view read every text again.
 */
#include "hardwareinformationviewmodel.h"
#include "headstart.h"

#include "formats.h"
#include "nodeservice.h"

namespace ovrin {

HardwareInformationViewModel::HardwareInformationViewModel(QObject *parent) : ScreenViewModel(parent), m_gpus(this)
{
    // gpuCountText reads the carousel but notifies through changed, so without this connection the
    // shown count would not follow a new list.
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

void HardwareInformationViewModel::touch()
{
    // Raised before the signal, so that a binding woken by changed already reads the new number.
    ++m_revision;
    Q_EMIT changed();
}

void HardwareInformationViewModel::open()
{
    step({.name = "GPUList"}, call(&NodeService::listGpuInfo),
         [this](const GpuList &list) { m_gpus.setList(list.items); });
    step({.name = "hardware"}, call(&NodeService::getHardwareInfo), [this](const HardwareInfo &hardware) {
        // The struct is replaced as a whole, so CPU, memory and disk texts come from the same
        // reply.
        m_hardware = hardware;
        touch();
    });
    step({.name = "workerAddress", .in = {"true"}}, call(&NodeService::getWorkerInfo),
         [this](const WorkerInfo &worker) {
             // The worker account is what the screen shows as the node's ID.
             m_nodeId = worker.workerAcc;
             touch();
         });
}

namespace {
const HeadStart::Registration<HardwareInformationViewModel> kViewModel{"HardwareInformation"};
} // namespace

} // namespace ovrin
