#include "accountmanageviewmodel.h"

#include "formats.h"
#include "logging.h"
#include "nodeservice.h"
#include "request.h"
#include "router.h"

#include <QVariantMap>

namespace ovrin {

AccountManageViewModel::AccountManageViewModel(QObject *parent) : QObject(parent), m_lookup(this)
{
    connect(&m_lookup, &RevenueLookup::applied, this, [this](const RewardMap &rewards) {
        m_rewards = rewards;
        Q_EMIT tilesChanged();
        setLoading(false);
    });
    connect(&m_lookup, &RevenueLookup::failed, this, [this] { setLoading(false); });
}

void AccountManageViewModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

QVariantList AccountManageViewModel::tiles() const
{
    QVariantList tiles;
    tiles.reserve(m_accounts.size());
    qsizetype n = 0;
    for (const QJsonValue &address : m_accounts) {
        const QString key = RevenueLookup::keyOf(address);
        const auto it = m_rewards.constFind(key);
        const bool known = it != m_rewards.cend();
        tiles.append(QVariantMap{
            {QStringLiteral("title"), QStringLiteral("Profit Accounts %1").arg(++n)},
            {QStringLiteral("balance"), known ? displayAsReceived(it->unclaimed) : QString()},
            {QStringLiteral("total"), known ? displayAsReceived(it->total) : QString()},
            {QStringLiteral("claimed"), known ? displayAsReceived(it->claimed) : QString()},
            {QStringLiteral("masked"), maskAccount(address)},
            {QStringLiteral("address"), key},
            {QStringLiteral("detailPath"), Router::accountDetailPath(key)},
        });
    }
    return tiles;
}

void AccountManageViewModel::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    setLoading(true);
    benefitList();
}

void AccountManageViewModel::benefitList()
{
    qCInfo(lcUi).noquote() << "BenefitList in";
    node::listBenefitAcc(this, [this](Expected<QJsonValue> reply) {
        if (!reply.ok() || !isGoodReply(reply.value()))
            return setLoading(false);
        const QJsonValue data = replyData(reply.value());
        // A list is what the node sends; anything else gives no tiles and no lookup.
        if (!data.isArray())
            return setLoading(false);
        m_accounts = data.toArray();
        Q_EMIT tilesChanged();
        m_lookup.run(m_accounts);
    });
}

} // namespace ovrin
