#include "accounttiles.h"

#include "formats.h"
#include "router.h"

namespace ovrin {

AccountTiles::AccountTiles(QObject *parent) : QAbstractListModel(parent) {}

void AccountTiles::setAccounts(const QJsonArray &accounts)
{
    const bool countChanges = accounts.size() != m_accounts.size();
    beginResetModel();
    m_accounts = accounts;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void AccountTiles::setRewards(const RewardMap &rewards)
{
    m_rewards = rewards;
    if (!m_accounts.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {BalanceRole, TotalRole, ClaimedRole});
}

int AccountTiles::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant AccountTiles::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const QJsonValue address = m_accounts.at(index.row());
    const QString key = RevenueLookup::keyOf(address);
    const auto reward = [&](QJsonValue RewardSummary::*field) {
        const auto it = m_rewards.constFind(key);
        return it == m_rewards.cend() ? QString() : displayAsReceived((*it).*field);
    };
    switch (role) {
    case TileTitleRole:
        return QStringLiteral("Profit Accounts %1").arg(index.row() + 1);
    case BalanceRole:
        return reward(&RewardSummary::unclaimed);
    case TotalRole:
        return reward(&RewardSummary::total);
    case ClaimedRole:
        return reward(&RewardSummary::claimed);
    case MaskedRole:
        return maskAccount(address);
    case AddressRole:
        return key;
    case DetailPathRole:
        return Router::accountDetailPath(key);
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
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return map;
}

} // namespace ovrin
