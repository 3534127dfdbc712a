/*
 * Chains two steps: the node's account list becomes tiles at once, then the revenue lookup
 * supplies the amounts for them. load() raises the loading flag, and whichever point ends the
 * chain lowers it.
 */
#include "accountmanageviewmodel.h"

#include "logging.h"
#include "nodeservice.h"
#include "request.h"

namespace ovrin {

AccountManageViewModel::AccountManageViewModel(QObject *parent) : ScreenViewModel(parent), m_tiles(this), m_lookup(this)
{
    connect(this, &ScreenViewModel::servicesChanged, this, [this] {
        // run() is given no request context, so the lookup is told separately to drop its work
        // before it gets another console.
        m_lookup.abandon();
        m_lookup.setConsole(services() ? &services()->console() : nullptr);
    });
    connect(&m_lookup, &RevenueLookup::applied, this, [this](const RewardMap &rewards) {
        m_tiles.setRewards(rewards);
        setLoading(false);
    });
    connect(&m_lookup, &RevenueLookup::failed, this, [this] { setLoading(false); });
}

void AccountManageViewModel::load()
{
    if (!services())
        return;
    if (m_loaded)
        return;
    m_loaded = true;
    setLoading(true);
    benefitList();
}

void AccountManageViewModel::benefitList()
{
    qCInfo(lcUi).noquote() << "BenefitList in";
    services()->node().listBenefitAcc(requestContext(), [this](Expected<QJsonValue> reply) {
        if (!reply.ok() || !isGoodReply(reply.value()))
            return setLoading(false);
        const QJsonValue data = replyData(reply.value());
        // A list is what the node sends; anything else gives no tiles and no lookup.
        if (!data.isArray())
            return setLoading(false);
        m_tiles.setAccounts(data.toArray());
        // Loading stays on here, because the lookup's applied or failed signal ends it. The tiles
        // must be set first, since their accounts are what is looked up.
        m_lookup.run(m_tiles.accounts());
    });
}

} // namespace ovrin
