#pragma once

#include "revenuelookup.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The account tiles, one row per profit account in the node's order. The
// amounts change in place when the rewards arrive, so the tiles are not
// created again.
class AccountTiles : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by AccountManageViewModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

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

    int count() const { return int(m_accounts.size()); }
    // The profit accounts as the node listed them, and the amounts applied.
    const QJsonArray &accounts() const { return m_accounts; }
    const RewardMap &rewards() const { return m_rewards; }
    // Replaces the tiles.
    void setAccounts(const QJsonArray &accounts);
    // Fills in the amounts of every tile at once.
    void setRewards(const RewardMap &rewards);

    // One tile as a map from role name to value.
    QVariantMap tile(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QJsonArray m_accounts;
    RewardMap m_rewards;
};

} // namespace ovrin
