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
    // The table's fields, in column order.
    static QStringList columns();

Q_SIGNALS:

private:
    // Steps `workerAddress`, then `tasks` with the worker account.
    void open() override;
    void tasks(const QJsonValue &workerAcc);

    RowTable m_table;
};

} // namespace ovrin
