#pragma once

#include "revenuelookup.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// A list model with one row per profit account, in the node's order, whose
// amounts come from the revenue lookup. Rows are made when read, so a long
// list costs only the rows a view shows, and the amounts change in place when
// the rewards arrive: the items a view made stay.
class AccountRewardsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_accounts.size()); }
    // The profit accounts as the node listed them, and the amounts applied.
    const QJsonArray &accounts() const { return m_accounts; }
    const RewardMap &rewards() const { return m_rewards; }
    // Replaces the rows.
    void setAccounts(const QJsonArray &accounts);
    // Fills in the amounts of every row at once.
    void setRewards(const RewardMap &rewards);

    int rowCount(const QModelIndex &parent = {}) const override;

Q_SIGNALS:
    void countChanged();

protected:
    // The roles whose values come from the rewards.
    virtual QList<int> amountRoles() const = 0;
    // The address of a row as text, and its rewards (null while none are applied).
    QString addressOf(int row) const;
    const RewardSummary *rewardOf(int row) const;

private:
    QJsonArray m_accounts;
    RewardMap m_rewards;
};

} // namespace ovrin
