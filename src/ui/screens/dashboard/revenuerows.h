#pragma once

#include "revenuelookup.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The revenue rows, one per profit account in the node's order: the
// account's `total` as received, a space and "ZVU". A row's text is made
// when it is read, so a long list costs only the rows a view shows, and the
// figures change in place when the rewards arrive.
class RevenueRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by DashboardViewModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles {
        RevenueRole = Qt::UserRole + 1, // the figure and its unit
    };

    explicit RevenueRows(QObject *parent = nullptr);

    int count() const { return int(m_accounts.size()); }
    const QJsonArray &accounts() const { return m_accounts; }
    const RewardMap &rewards() const { return m_rewards; }
    // Replaces the rows.
    void setAccounts(const QJsonArray &accounts);
    // Fills in the figures of every row at once.
    void setRewards(const RewardMap &rewards);

    Q_INVOKABLE QString revenue(int row) const;
    // Every row's text, in order.
    QStringList texts() const;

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
