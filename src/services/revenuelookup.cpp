#include "revenuelookup.h"

#include "logging.h"
#include "request.h"
#include "sizelimits.h"

#include <QMetaObject>

#include <optional>
#include <vector>

namespace ovrin {

struct RevenueLookup::Run
{
    QJsonArray addresses;
    std::vector<std::optional<QJsonValue>> data; // one slot per address, in list order
    qsizetype waiting = 0; // lookups without a good reply yet
    qsizetype next = 0; // the first address not asked for yet
    bool failed = false;
    bool abandoned = false;
};

RevenueLookup::RevenueLookup(QObject *parent) : QObject(parent) {}

RevenueLookup::~RevenueLookup() = default;

void RevenueLookup::setConsole(ConsoleService *console)
{
    if (!console) {
        m_fetch = {};
        return;
    }
    m_fetch = [console](const QJsonValue &address, QObject *context, Callback<QJsonValue> done) {
        console->totalReward(address, context, std::move(done));
    };
}

void RevenueLookup::abandon()
{
    if (m_run)
        m_run->abandoned = true;
    m_run.reset();
}

QString RevenueLookup::keyOf(const QJsonValue &address)
{
    return address.isString() ? address.toString() : jsonText(address);
}

RewardMap RevenueLookup::fold(const QList<QPair<QJsonValue, QJsonValue>> &pairs)
{
    RewardMap map;
    map.reserve(pairs.size());
    for (const auto &[address, data] : pairs)
        map.insert(keyOf(address), RewardSummary::fromJson(data));
    return map;
}

void RevenueLookup::run(const QJsonArray &addresses)
{
    auto run = std::make_shared<Run>();
    run->addresses = addresses;
    run->data.resize(size_t(addresses.size()));
    run->waiting = addresses.size();
    m_run = run;
    if (addresses.isEmpty()) {
        finish(run);
        return;
    }
    // A node may list any number of accounts: a bounded number of lookups go
    // out now, and each good reply lets the next one go.
    const qsizetype inFlight = limits().maxLookupsInFlight;
    while (run->next < addresses.size() && run->next < inFlight)
        lookup(run, run->next++);
}

void RevenueLookup::lookup(const std::shared_ptr<Run> &run, qsizetype index)
{
    const QJsonValue address = run->addresses.at(index);
    if (m_logsEntry)
        qCInfo(lcUi).noquote() << "createPromise address" << jsonForLog(address);
    if (!m_fetch) {
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                if (run == m_run) {
                    run->failed = true;
                    m_run.reset();
                    Q_EMIT failed();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    m_fetch(address, this, [this, run, index](Expected<QJsonValue> reply) {
        if (run->abandoned)
            return;
        // A transport failure has been logged by the request layer already.
        if (reply.ok())
            qCInfo(lcUi).noquote() << "createPromise res" << jsonForLog(reply.value());
        if (run != m_run)
            return; // a run that was replaced
        if (!reply.ok() || !isGoodReply(reply.value())) {
            if (!run->failed) {
                run->failed = true;
                m_run.reset();
                Q_EMIT failed();
            }
            return;
        }
        run->data[size_t(index)] = replyData(reply.value());
        if (--run->waiting == 0)
            return finish(run);
        if (run->next < run->addresses.size())
            lookup(run, run->next++);
    });
}

void RevenueLookup::finish(const std::shared_ptr<Run> &run)
{
    QList<QPair<QJsonValue, QJsonValue>> pairs;
    pairs.reserve(run->addresses.size());
    for (qsizetype i = 0; i < run->addresses.size(); ++i)
        pairs.append({run->addresses.at(i), *run->data[size_t(i)]});
    // Each pair as [address, data]; the line is written only as far as the log takes it.
    qCInfo(lcUi).noquote() << "allPromise results" << jsonListForLog(pairs.size(), [&](qsizetype i) {
        return QJsonValue(QJsonArray{pairs.at(i).first, pairs.at(i).second});
    });
    m_run.reset();
    Q_EMIT applied(fold(pairs));
}

} // namespace ovrin
