#pragma once

#include "gpucarousel.h"
#include "nodeservice.h"
#include "screenviewmodel.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The Hardware Information screen: the node's identity, CPU, memory, disk and
// GPUs, with its own GPU carousel. Three read-only node steps start together
// and each applies its reply when it comes; nothing refreshes.
class HardwareInformationViewModel : public ovrin::ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ovrin::GpuCarousel *gpus READ gpus CONSTANT)
    Q_PROPERTY(QString gpuCountText READ gpuCountText NOTIFY changed)
    Q_PROPERTY(QString nodeId READ nodeId NOTIFY changed)
    Q_PROPERTY(QString cpuName READ cpuName NOTIFY changed)
    Q_PROPERTY(QString ramText READ ramText NOTIFY changed)
    Q_PROPERTY(QString diskText READ diskText NOTIFY changed)
    Q_PROPERTY(QString cpuSpeedText READ cpuSpeedText NOTIFY changed)
    Q_PROPERTY(QString cpuUsageText READ cpuUsageText NOTIFY changed)
    Q_PROPERTY(QString diskUsageText READ diskUsageText NOTIFY changed)
    Q_PROPERTY(QString ramUsageText READ ramUsageText NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit HardwareInformationViewModel(QObject *parent = nullptr);

    GpuCarousel *gpus() { return &m_gpus; }
    QString gpuCountText() const;
    QString nodeId() const;
    QString cpuName() const;
    QString ramText() const; // formatGiB of `ram_size` + " GB"
    QString diskText() const; // formatGiB of `disk_size` + "G"
    QString cpuSpeedText() const;
    QString cpuUsageText() const;
    QString diskUsageText() const;
    QString ramUsageText() const;
    // Bumped on every change of anything the screen shows, so that the
    // gauges replay their sweep together.
    int revision() const { return m_revision; }
Q_SIGNALS:
    void changed();

private:
    // Starts GPUList, hardware and workerAddress, in this order, side by side.
    void open() override;
    void touch();

    GpuCarousel m_gpus;
    HardwareInfo m_hardware;
    QJsonValue m_nodeId;
    int m_revision = 0;
};

} // namespace ovrin
