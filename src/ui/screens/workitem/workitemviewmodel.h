#pragma once

#include "consoleservice.h"
#include "gpucarousel.h"
#include "nodeservice.h"
#include "screenviewmodel.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The Work Item screen: the node's running state, GPUs and machine load, the
// profit account in use with its reward, and the version; starts and stops
// task receiving, switches the work mode and moves to the next profit
// account. Three values refresh every hour while the screen is open.
class WorkItemViewModel : public ovrin::ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString rate READ rate NOTIFY changed)
    // The rate line as shown: the rate, " TP/ " and "s".
    Q_PROPERTY(QString rateLine READ rateLine NOTIFY changed)
    Q_PROPERTY(QString runningTime READ runningTime NOTIFY changed)
    Q_PROPERTY(QString completedTasks READ completedTasks NOTIFY changed)
    Q_PROPERTY(QString networkLag READ networkLag NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(bool receiving READ receiving NOTIFY changed)
    // "Stop" while receiving, "Start" otherwise.
    Q_PROPERTY(QString startStopText READ startStopText NOTIFY changed)
    // The pill above the carousel: "N GPUs Working".
    Q_PROPERTY(QString gpuCountText READ gpuCountText NOTIFY changed)
    Q_PROPERTY(ovrin::GpuCarousel *gpus READ gpus CONSTANT)
    Q_PROPERTY(QVariant cpuUsage READ cpuUsage NOTIFY changed)
    Q_PROPERTY(QVariant ramUsage READ ramUsage NOTIFY changed)
    Q_PROPERTY(QVariant diskUsage READ diskUsage NOTIFY changed)
    Q_PROPERTY(QString maskedAddress READ maskedAddress NOTIFY changed)
    Q_PROPERTY(QString rewardTotal READ rewardTotal NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    // "Version " followed by the version.
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(int refreshIntervalMs READ refreshIntervalMs WRITE setRefreshIntervalMs NOTIFY refreshingChanged)

public:
    explicit WorkItemViewModel(QObject *parent = nullptr);

    QString rate() const;
    QString rateLine() const { return rate() + QStringLiteral(" TP/ s"); }
    QString runningTime() const { return m_runningTime; }
    QString completedTasks() const;
    QString networkLag() const;
    QString location() const;
    bool receiving() const { return m_receiving; }
    QString startStopText() const { return m_receiving ? QStringLiteral("Stop") : QStringLiteral("Start"); }
    QString gpuCountText() const { return QString::number(m_gpus.count()) + QStringLiteral(" GPUs Working"); }
    GpuCarousel *gpus() { return &m_gpus; }
    QVariant cpuUsage() const;
    QVariant ramUsage() const;
    QVariant diskUsage() const;
    QString maskedAddress() const;
    QString rewardTotal() const;
    QString version() const { return m_version; }
    QString versionLine() const { return QStringLiteral("Version ") + m_version; }
    int revision() const { return m_revision; }
    bool refreshing() const { return m_refresh.isActive(); }
    int refreshIntervalMs() const { return m_refresh.interval(); }
    void setRefreshIntervalMs(int ms);

    // The current address and the account list as received.
    QJsonValue currentAddress() const { return m_currentAddress; }
    QJsonArray accounts() const { return m_accounts; }

    // "Start" / "Stop": asks for the opposite of the flag as it is now.
    Q_INVOKABLE void startOrStop();
    // "Switch Accounts": asks for the account after the current one.
    Q_INVOKABLE void switchBenefit();
    // Tabs "1", "2", "3".
    Q_INVOKABLE void switchMode(int type);

Q_SIGNALS:
    void changed();
    void refreshingChanged();

private:
    // Starts every opening step at once, in the screen's order; `loading`
    // holds until the last of them, the reward that follows the current
    // address included.
    void open() override;
    // Each step writes its line and sends its request; `atOpening` steps
    // count as the opening's.
    void runningState(bool atOpening);
    void tpPerSecond(bool atOpening);
    void nodeState(bool atOpening);
    void gpuList();
    void hardware();
    void currentBenefitAddress();
    void currentBenefit(const QJsonValue &address, bool atOpening);
    void benefitList();
    void versionStep();
    void startRefresh();
    void touch();

    QString m_runningTime;
    QJsonValue m_completedTasks = 0;
    QJsonValue m_networkLag;
    QJsonValue m_location;
    QJsonValue m_rate = 0;
    bool m_receiving = false;
    GpuCarousel m_gpus;
    HardwareInfo m_hardware;
    QJsonValue m_currentAddress;
    RewardSummary m_reward;
    QJsonArray m_accounts;
    QString m_version;
    int m_revision = 0;
    QTimer m_refresh;
};

} // namespace ovrin
