/*
 * Turns an account and its rewards into the values a tile shows, leaving the storage and the
 * matching by address to the base class.
 */
#include "accounttiles.h"

#include "formats.h"
#include "router.h"

namespace ovrin {

AccountTiles::AccountTiles(QObject *parent) : AccountRewardsModel(parent) {}

QVariant AccountTiles::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const int row = index.row();
    // The pointer to member lets the three amount roles share one lookup. A row without rewards
    // gives an empty text, so its tile shows no amount yet.
    const auto reward = [&](QJsonValue RewardSummary::*field) {
        const RewardSummary *rewards = rewardOf(row);
        return rewards ? displayAsReceived(rewards->*field) : QString();
    };
    switch (role) {
    case TileTitleRole:
        // Rows count from 0 and titles from 1: row 0 becomes "Profit Accounts 1".
        return QStringLiteral("Profit Accounts %1").arg(row + 1);
    case BalanceRole:
        return reward(&RewardSummary::unclaimed);
    case TotalRole:
        return reward(&RewardSummary::total);
    case ClaimedRole:
        return reward(&RewardSummary::claimed);
    case MaskedRole:
        return maskAccount(accounts().at(row));
    case AddressRole:
        return addressOf(row);
    case DetailPathRole:
        return Router::accountDetailPath(addressOf(row));
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountTiles::roleNames() const
{
    return {{TileTitleRole, "tileTitle"},  {BalanceRole, "balance"}, {TotalRole, "total"},
            {ClaimedRole, "claimed"},      {MaskedRole, "masked"},   {AddressRole, "address"},
            {DetailPathRole, "detailPath"}};
}

QVariantMap AccountTiles::tile(int row) const
{
    QVariantMap map;
    const auto names = roleNames();
    // Walking roleNames() keeps the map in step with the roles. For a row out of range index(row)
    // is invalid, so the keys are all there but hold invalid values.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return map;
}

} // namespace ovrin
