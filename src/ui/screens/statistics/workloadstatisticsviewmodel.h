#pragma once

#include "rowtable.h"
#include "screenviewmodel.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

struct GlobalTasksWindow;

// The Workload Statistics screen: the owner's workload and tasks per day,
// each day beside the network's figures for the same day. The steps run one
// after another (worker account, the owner's days, the network's days over
// the owner's window); the rows are shown only once both console replies
// were good.
class WorkloadStatisticsViewModel : public ovrin::ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ovrin::RowTable *table READ table CONSTANT)

public:
    explicit WorkloadStatisticsViewModel(QObject *parent = nullptr);

    RowTable *table() { return &m_table; }
    // The table's fields, in column order.
    static QStringList columns();

Q_SIGNALS:

private:
    // Steps `workerAddress`, `totalTasks` and `globalTasks`, each started by
    // the good reply of the one before.
    void open() override;
    void totalTasks(const QJsonValue &workerAcc);
    void globalTasks(const QJsonArray &ownerRows, const GlobalTasksWindow &window);

    RowTable m_table;
};

} // namespace ovrin
