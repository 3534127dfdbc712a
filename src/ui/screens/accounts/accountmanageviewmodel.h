#pragma once

#include "accounttiles.h"
#include "revenuelookup.h"
#include "screenviewmodel.h"

#include <QJsonArray>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The account list: one tile per profit account that the node lists, in its
// order, with the balance, revenue and withdrawn amount of each. The tiles
// appear with the list; their amounts fill in together once the revenue
// lookup has applied its map.
class AccountManageViewModel : public ovrin::ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ovrin::AccountTiles *tiles READ tiles CONSTANT)

public:
    explicit AccountManageViewModel(QObject *parent = nullptr);

    AccountTiles *tiles() { return &m_tiles; }
    QJsonArray profitAccounts() const { return m_tiles.accounts(); }
    const RewardMap &rewards() const { return m_tiles.rewards(); }
    RevenueLookup *revenueLookup() { return &m_lookup; }

Q_SIGNALS:

private:
    // Lists the accounts (step `BenefitList`) and looks up their revenue.
    void open() override;

    AccountTiles m_tiles;
    RevenueLookup m_lookup;
};

} // namespace ovrin
