#pragma once

#include "accountrewardsmodel.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The revenue rows, one per profit account in the node's order: the
// account's `total` as received, a space and "ZVU".
// The base is named in full: the QML type registrar looks it up by that name.
class RevenueRows : public ovrin::AccountRewardsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by DashboardViewModel")

public:
    enum Roles {
        RevenueRole = Qt::UserRole + 1, // the figure and its unit
        MaskedAddressRole, // the account, masked (not drawn: it names the row)
    };

    explicit RevenueRows(QObject *parent = nullptr);

    Q_INVOKABLE QString revenue(int row) const;
    // Every row's text, in order.
    QStringList texts() const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QList<int> amountRoles() const override { return {RevenueRole}; }
};

} // namespace ovrin
