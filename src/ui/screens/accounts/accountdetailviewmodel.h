#pragma once

#include "rowtable.h"
#include "screenviewmodel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The income records of one profit account, shown in reply order. The account
// is the route's `:id`, sent exactly as the route holds it.
class AccountDetailViewModel : public ovrin::ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)
    Q_PROPERTY(ovrin::RowTable *table READ table CONSTANT)

public:
    explicit AccountDetailViewModel(QObject *parent = nullptr);

    QString routeId() const { return m_routeId; }
    void setRouteId(const QString &routeId);
    RowTable *table() { return &m_table; }

    // The fields of `IncomeRow` under the columns "Time", "Type" and "Amount".
    static QStringList columns();

Q_SIGNALS:
    void routeIdChanged();

private:
    // Step `Income` for the account of `routeId`.
    void open() override;

    QString m_routeId;
    RowTable m_table;
};

} // namespace ovrin
