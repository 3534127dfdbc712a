#pragma once

#include "accountrewardsmodel.h"

#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The account tiles, one row per profit account in the node's order.
// The base is named in full: the QML type registrar looks it up by that name.
class AccountTiles : public ovrin::AccountRewardsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by AccountManageViewModel")

public:
    enum Roles {
        TileTitleRole = Qt::UserRole + 1, // "Profit Accounts " and the position from 1
        BalanceRole, // `unclaimed` as received
        TotalRole, // `total` as received
        ClaimedRole, // `claimed` as received
        MaskedRole, // the masked address
        AddressRole, // the address as text
        DetailPathRole, // the route of the account's detail screen
    };

    explicit AccountTiles(QObject *parent = nullptr);

    // One tile as a map from role name to value.
    QVariantMap tile(int row) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QList<int> amountRoles() const override { return {BalanceRole, TotalRole, ClaimedRole}; }
};

} // namespace ovrin
