#pragma once

#include "rowtable.h"
#include "screenviewmodel.h"

#include <QJsonValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The Task Benefit Statistics screen: the tasks of the node's worker account
// with the income each brought, as the console lists them.
class TaskBenefitStatisticsViewModel : public ovrin::ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ovrin::RowTable *table READ table CONSTANT)

public:
    explicit TaskBenefitStatisticsViewModel(QObject *parent = nullptr);

    RowTable *table() { return &m_table; }
    // True from load() until the chain of steps has ended, however it ended.

    // The table's fields, in column order.
    static QStringList columns();

    Q_INVOKABLE void load();

Q_SIGNALS:

private:
    void workerAddress();
    void tasks(const QJsonValue &workerAcc);

    RowTable m_table;
};

} // namespace ovrin
