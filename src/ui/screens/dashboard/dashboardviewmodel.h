#pragma once

#include "consoleservice.h"
#include "revenuelookup.h"
#include "revenuerows.h"
#include "screenviewmodel.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The Dashboard: the network's totals, the owner's own totals and the revenue
// of every profit account. Three steps start together when the screen opens
// (globalData, workerAddress, BenefitList); workerAddress leads to totalTasks
// and BenefitList to the revenue lookup. Every figure is a ready text.
class DashboardViewModel : public ovrin::ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // Global Data: workload grouped, tasks and nodes as received.
    Q_PROPERTY(QString globalWorkload READ globalWorkload NOTIFY globalChanged)
    Q_PROPERTY(QString globalTasks READ globalTasks NOTIFY globalChanged)
    Q_PROPERTY(QString globalNodes READ globalNodes NOTIFY globalChanged)
    // My Total Workload: both grouped.
    Q_PROPERTY(QString myWorkload READ myWorkload NOTIFY personalChanged)
    Q_PROPERTY(QString myTasks READ myTasks NOTIFY personalChanged)
    // Revenue Information: one row per profit account, in list order: the
    // account's `total` as received, a space and "ZVU".
    Q_PROPERTY(ovrin::RevenueRows *revenueRows READ revenueRows CONSTANT)

public:
    explicit DashboardViewModel(QObject *parent = nullptr);

    QString globalWorkload() const;
    QString globalTasks() const;
    QString globalNodes() const;
    QString myWorkload() const;
    QString myTasks() const;
    RevenueRows *revenueRows() { return &m_revenueRows; }

    // What the screen holds, as received.
    QJsonValue workerAccount() const { return m_workerAccount; }
    QJsonArray profitAccounts() const { return m_revenueRows.accounts(); }
    const RewardMap &rewards() const { return m_revenueRows.rewards(); }
    RevenueLookup *revenueLookup() { return &m_lookup; }

Q_SIGNALS:
    void globalChanged();
    void personalChanged();
    void revenueChanged();

private:
    // Starts the three opening steps, in the screen's order, without waiting.
    void open() override;
    void globalData();
    void workerAddress();
    void totalTasks(const QJsonValue &workerAcc);
    void benefitList();

    NetworkTotals m_global;
    QJsonValue m_workerAccount;
    WorkerTotals m_personal;
    RevenueRows m_revenueRows;
    RevenueLookup m_lookup;
};

} // namespace ovrin
