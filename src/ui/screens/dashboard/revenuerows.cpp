/*
 * Builds one text per account from the accounts and rewards kept in the base model; data() and
 * texts() both go through revenue(), so they agree.
 */
#include "revenuerows.h"

#include "formats.h"

namespace ovrin {

namespace {

const QString kRevenueUnit = QStringLiteral(" ZVU");

} // namespace

RevenueRows::RevenueRows(QObject *parent) : AccountRewardsModel(parent) {}

QString RevenueRows::revenue(int row) const
{
    if (row < 0 || row >= count())
        return {};
    const RewardSummary *rewards = rewardOf(row);
    // An account without a summary still gets the unit, leading space included; a total displayed
    // as 12 gives "12 ZVU". Only a row out of range gives an empty text.
    return (rewards ? displayAsReceived(rewards->total) : QString()) + kRevenueUnit;
}

QStringList RevenueRows::texts() const
{
    QStringList rows;
    rows.reserve(count());
    for (int row = 0; row < count(); ++row)
        rows.append(revenue(row));
    return rows;
}

QVariant RevenueRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == RevenueRole)
        return revenue(index.row());
    if (role == MaskedAddressRole)
        return maskAccount(QVariant(addressOf(index.row())));
    return {};
}

QHash<int, QByteArray> RevenueRows::roleNames() const
{
    return {{RevenueRole, "revenue"}, {MaskedAddressRole, "maskedAddress"}};
}

} // namespace ovrin
