#pragma once

#include "consoleservice.h"
#include "expected.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace ovrin {

// Rewards by account: an address text to that account's reward summary.
using RewardMap = QHash<QString, RewardSummary>;

// The revenue of a list of profit accounts (steps `createPromise` and
// `allPromise`). One `client/TotalReward` per address, in list order, with at
// most a set number in flight at once (limits().maxLookupsInFlight: a node
// listing 100,000 accounts must not start 100,000 requests together); each good
// reply lets the next one go. Every reply is logged as "createPromise res". The results are applied
// in one step, and only when every lookup yielded a good reply: after a single
// failure, transport or envelope, the run applies nothing and writes no
// "allPromise results" line. An empty list completes at once with an empty map.
//
// The lookup is the context object of its requests: destroying it (with the
// screen that owns it) drops every reply still on its way.
class RevenueLookup : public QObject
{
    Q_OBJECT

public:
    // Sends `client/TotalReward` for one address.
    using Fetch = std::function<void(const QJsonValue &address, QObject *context, Callback<QJsonValue> done)>;

    explicit RevenueLookup(QObject *parent = nullptr);
    ~RevenueLookup() override;

    // Looks up through `console`; none: a run fails at once.
    void setConsole(ConsoleService *console);

    // Writes the entry line "createPromise address" for each lookup (the
    // Dashboard does, the account list does not).
    void setLogsEntry(bool logs) { m_logsEntry = logs; }
    bool logsEntry() const { return m_logsEntry; }
    // Replaces the request; for tests and benchmarks.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }

    // Starts a run over `addresses`. A run still under way is abandoned: its
    // late replies change nothing.
    void run(const QJsonArray &addresses);
    // Drops the run under way: its late replies are neither logged nor used.
    void abandon();
    // True while a run waits for replies.
    bool isRunning() const { return m_run != nullptr; }

    // The key under which an address is kept: a text as it is, any other JSON
    // value as its compact JSON text (a number 42 is "42").
    static QString keyOf(const QJsonValue &address);
    // Folds pairs in order into a map; a later equal address replaces an earlier one.
    static RewardMap fold(const QList<QPair<QJsonValue, QJsonValue>> &pairs);

Q_SIGNALS:
    // Every lookup of the run was good: the map of the whole list.
    void applied(const ovrin::RewardMap &rewards);
    // A lookup failed: the run ends without a result (emitted once, on the
    // first failure; the other replies are still logged as they come).
    void failed();

private:
    struct Run;
    void lookup(const std::shared_ptr<Run> &run, qsizetype index);
    void finish(const std::shared_ptr<Run> &run);

    Fetch m_fetch;
    std::shared_ptr<Run> m_run;
    bool m_logsEntry = false;
};

} // namespace ovrin

Q_DECLARE_METATYPE(ovrin::RewardMap)
