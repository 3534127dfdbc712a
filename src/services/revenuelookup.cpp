#include "revenuelookup.h"

#include "logging.h"
#include "request.h"
#include "sizelimits.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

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
    // The lookup logs and judges the whole reply itself.
    m_fetch = [console](const QJsonValue &address, QObject *context, Callback<QJsonValue> done) {
        console->totalReward(address, context,
                             [done = std::move(done)](Reply<RewardSummary> reply) { done(std::move(reply.envelope)); });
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
        qCInfo(lcUi).noquote() << "createPromise address" << valueForLog(address);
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

namespace {

// Below this many accounts the result is put together at once; a longer list
// is folded on a worker thread, so that the window keeps answering.
constexpr qsizetype kFoldAtOnce = 1000;

struct Folded
{
    RewardMap rewards;
    QString logLine; // empty when the line is off
};

Folded foldRun(const QJsonArray &addresses, const std::vector<std::optional<QJsonValue>> &data, bool logs)
{
    QList<QPair<QJsonValue, QJsonValue>> pairs;
    pairs.reserve(addresses.size());
    for (qsizetype i = 0; i < addresses.size(); ++i)
        pairs.append({addresses.at(i), *data[size_t(i)]});
    Folded folded;
    // Each pair as [address, data]; the line is written only as far as the log takes it.
    if (logs)
        folded.logLine = jsonListForLog(pairs.size(), [&](qsizetype i) {
            return QJsonValue(QJsonArray{pairs.at(i).first, pairs.at(i).second});
        });
    folded.rewards = RevenueLookup::fold(pairs);
    return folded;
}

} // namespace

void RevenueLookup::finish(const std::shared_ptr<Run> &run)
{
    const bool logs = lcUi().isInfoEnabled();
    auto apply = [this, run](const Folded &folded) {
        if (run != m_run)
            return; // abandoned or replaced while it was folded
        if (lcUi().isInfoEnabled())
            qCInfo(lcUi).noquote() << "allPromise results" << folded.logLine;
        m_run.reset();
        Q_EMIT applied(folded.rewards);
    };
    if (run->addresses.size() < kFoldAtOnce)
        return apply(foldRun(run->addresses, run->data, logs));
    // The worker reads the run, which nothing changes any more, and hands the
    // result back to the main thread; the guard is only read there.
    QPointer<RevenueLookup> guard(this);
    QThreadPool::globalInstance()->start([guard, run, apply, logs] {
        auto folded = std::make_shared<Folded>(foldRun(run->addresses, run->data, logs));
        QMetaObject::invokeMethod(
            qApp,
            [guard, apply, folded] {
                if (guard)
                    apply(*folded);
            },
            Qt::QueuedConnection);
    });
}

} // namespace ovrin
