#pragma once

#include "rowtable.h"

#include <QJsonValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The Task Benefit Statistics screen: the tasks of the node's worker account
// with the income each brought, as the console lists them.
class TaskBenefitStatisticsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ovrin::RowTable *table READ table CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit TaskBenefitStatisticsViewModel(QObject *parent = nullptr);

    RowTable *table() { return &m_table; }
    // True from load() until the chain of steps has ended, however it ended.
    bool loading() const { return m_loading; }

    // The table's fields, in column order.
    static QStringList columns();

    Q_INVOKABLE void load();

Q_SIGNALS:
    void loadingChanged();

private:
    void workerAddress();
    void tasks(const QJsonValue &workerAcc);
    void setLoading(bool loading);

    RowTable m_table;
    bool m_loading = false;
};

} // namespace ovrin
