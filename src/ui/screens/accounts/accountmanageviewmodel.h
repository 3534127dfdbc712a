#pragma once

#include "revenuelookup.h"

#include <QJsonArray>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The account list: one tile per profit account that the node lists, in its
// order, with the balance, revenue and withdrawn amount of each. The tiles
// appear with the list; their amounts fill in together once the revenue
// lookup has applied its map.
class AccountManageViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One map per tile: `title`, `balance` (`unclaimed` as received), `total`,
    // `claimed`, `masked` (the masked address), `address` (as text) and
    // `detailPath` (the route of the account's detail screen).
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    // True from load() until the list and its revenue lookup have ended,
    // however they ended.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit AccountManageViewModel(QObject *parent = nullptr);

    QVariantList tiles() const;
    bool loading() const { return m_loading; }
    QJsonArray profitAccounts() const { return m_accounts; }
    const RewardMap &rewards() const { return m_rewards; }
    RevenueLookup *revenueLookup() { return &m_lookup; }

    // Lists the accounts and looks up their revenue. Only the first call loads.
    Q_INVOKABLE void load();

Q_SIGNALS:
    void tilesChanged();
    void loadingChanged();

private:
    void benefitList();
    void setLoading(bool loading);

    QJsonArray m_accounts;
    RewardMap m_rewards;
    RevenueLookup m_lookup;
    bool m_loading = false;
    bool m_loaded = false;
};

} // namespace ovrin
