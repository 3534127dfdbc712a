#include "hardwareinformationviewmodel.h"

#include "formats.h"
#include "logging.h"
#include "nodeservice.h"
#include "request.h"

#include <QJsonObject>

namespace ovrin {

HardwareInformationViewModel::HardwareInformationViewModel(QObject *parent) : QObject(parent), m_gpus(this)
{
    connect(&m_gpus, &GpuCarousel::listChanged, this, &HardwareInformationViewModel::touch);
    connect(&m_gpus, &GpuCarousel::selectionChanged, this, &HardwareInformationViewModel::touch);
}

QJsonValue HardwareInformationViewModel::hardwareField(const char *name) const
{
    return m_hardware.isObject() ? m_hardware.toObject().value(QLatin1String(name))
                                 : QJsonValue(QJsonValue::Undefined);
}

QString HardwareInformationViewModel::gpuCountText() const
{
    return QString::number(m_gpus.count()) + QStringLiteral(" GPUs");
}

QString HardwareInformationViewModel::nodeId() const { return displayAsReceived(m_nodeId); }
QString HardwareInformationViewModel::cpuName() const { return displayAsReceived(hardwareField("cpu_name")); }
QString HardwareInformationViewModel::ramText() const
{
    return formatGiB(hardwareField("ram_size")) + QStringLiteral(" GB");
}
QString HardwareInformationViewModel::diskText() const
{
    return formatGiB(hardwareField("disk_size")) + QStringLiteral("G");
}
QString HardwareInformationViewModel::cpuSpeedText() const
{
    return displayAsReceived(hardwareField("cpu_frequency"));
}
QString HardwareInformationViewModel::cpuUsageText() const
{
    return displayAsReceived(hardwareField("cpu_usage")) + QStringLiteral("%");
}
QString HardwareInformationViewModel::diskUsageText() const
{
    return displayAsReceived(hardwareField("disk_usage")) + QStringLiteral("%");
}
QString HardwareInformationViewModel::ramUsageText() const
{
    return displayAsReceived(hardwareField("ram_usage")) + QStringLiteral("%");
}

void HardwareInformationViewModel::touch()
{
    ++m_revision;
    Q_EMIT changed();
}

void HardwareInformationViewModel::begin()
{
    if (m_pending++ == 0)
        Q_EMIT loadingChanged();
}

void HardwareInformationViewModel::end()
{
    if (--m_pending == 0)
        Q_EMIT loadingChanged();
}

void HardwareInformationViewModel::load()
{
    gpuList();
    hardware();
    workerAddress();
}

void HardwareInformationViewModel::gpuList()
{
    qCInfo(lcUi).noquote() << "GPUList in";
    begin();
    node::listGpuInfo(this, [this](Expected<QJsonValue> reply) {
        if (reply.ok() && isGoodReply(reply.value()))
            m_gpus.setList(replyData(reply.value()));
        end();
    });
}

void HardwareInformationViewModel::hardware()
{
    qCInfo(lcUi).noquote() << "hardware in";
    begin();
    node::getHardwareInfo(this, [this](Expected<QJsonValue> reply) {
        if (reply.ok() && isGoodReply(reply.value())) {
            m_hardware = replyData(reply.value());
            touch();
        }
        end();
    });
}

void HardwareInformationViewModel::workerAddress()
{
    qCInfo(lcUi).noquote() << "workerAddress in" << true;
    begin();
    node::getWorkerInfo(this, [this](Expected<QJsonValue> reply) {
        if (reply.ok() && isGoodReply(reply.value())) {
            m_nodeId = WorkerInfo::fromJson(replyData(reply.value())).workerAcc;
            touch();
        }
        end();
    });
}

} // namespace ovrin
