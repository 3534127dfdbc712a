/*
 * Joins two sets of data that arrive separately: the accounts define the rows, and a reward map
 * keyed by address supplies their amounts when a row is read.
 */
#include "accountrewardsmodel.h"

namespace ovrin {

void AccountRewardsModel::setAccounts(const QJsonArray &accounts)
{
    const bool countChanges = accounts.size() != m_accounts.size();
    beginResetModel();
    m_accounts = accounts;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void AccountRewardsModel::setRewards(const RewardMap &rewards)
{
    m_rewards = rewards;
    // Without rows the range would run from index(0) to index(-1), both invalid, so nothing is
    // announced.
    if (!m_accounts.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), amountRoles());
}

int AccountRewardsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QString AccountRewardsModel::addressOf(int row) const
{
    return row >= 0 && row < count() ? RevenueLookup::keyOf(m_accounts.at(row)) : QString();
}

const RewardSummary *AccountRewardsModel::rewardOf(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    const auto it = m_rewards.constFind(addressOf(row));
    // The pointer leads into m_rewards, so use it before the next setRewards().
    return it == m_rewards.cend() ? nullptr : &*it;
}

} // namespace ovrin
