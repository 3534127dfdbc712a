#include "accountmanageviewmodel.h"
#include "headstart.h"

#include "nodeservice.h"

namespace ovrin {

AccountManageViewModel::AccountManageViewModel(QObject *parent) : ScreenViewModel(parent), m_tiles(this), m_lookup(this)
{
    connect(this, &ScreenViewModel::servicesChanged, this, [this] {
        m_lookup.abandon();
        m_lookup.setConsole(services() ? &services()->console() : nullptr);
    });
    connect(&m_lookup, &RevenueLookup::applied, this, [this](const RewardMap &rewards) {
        m_tiles.setRewards(rewards);
        openingStepEnded();
    });
    connect(&m_lookup, &RevenueLookup::failed, this, &AccountManageViewModel::openingStepEnded);
}

void AccountManageViewModel::open()
{
    step({.name = "BenefitList"}, call(&NodeService::listBenefitAcc), [this](const AccountList &list) {
        // A list is what the node sends; anything else gives no tiles and no lookup.
        if (!list.isList)
            return;
        m_tiles.setAccounts(list.addresses);
        // The opening goes on until the lookup has ended, however it ended.
        openingStepStarted();
        m_lookup.run(m_tiles.accounts());
    });
}

namespace {
const HeadStart::Registration<AccountManageViewModel> kViewModel{"AccountManage"};
} // namespace

} // namespace ovrin
