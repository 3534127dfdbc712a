#include "revenuerows.h"

#include "formats.h"

namespace ovrin {

namespace {

const QString kRevenueUnit = QStringLiteral(" ZVU");

} // namespace

RevenueRows::RevenueRows(QObject *parent) : QAbstractListModel(parent) {}

void RevenueRows::setAccounts(const QJsonArray &accounts)
{
    const bool countChanges = accounts.size() != m_accounts.size();
    beginResetModel();
    m_accounts = accounts;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void RevenueRows::setRewards(const RewardMap &rewards)
{
    m_rewards = rewards;
    if (!m_accounts.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {RevenueRole});
}

QString RevenueRows::revenue(int row) const
{
    if (row < 0 || row >= count())
        return {};
    const auto it = m_rewards.constFind(RevenueLookup::keyOf(m_accounts.at(row)));
    return (it == m_rewards.cend() ? QString() : displayAsReceived(it->total)) + kRevenueUnit;
}

QStringList RevenueRows::texts() const
{
    QStringList rows;
    rows.reserve(count());
    for (int row = 0; row < count(); ++row)
        rows.append(revenue(row));
    return rows;
}

int RevenueRows::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant RevenueRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != RevenueRole)
        return {};
    return revenue(index.row());
}

QHash<int, QByteArray> RevenueRows::roleNames() const { return {{RevenueRole, "revenue"}}; }

} // namespace ovrin
