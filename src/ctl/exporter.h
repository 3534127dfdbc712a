#pragma once

// `serve-metrics`: a Prometheus exporter. Scrapes are served on the main
// thread's event loop, as are the service calls of every probe; each scrape
// gets its text before its time-out, and probes beyond the allowed number at
// once wait their turn as long as their time-out leaves room.

#include "ctlservices.h"
#include "metrics.h"
#include "revenuelookup.h"
#include "session.h"
#include "targetpolicy.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace ovrin::ctl {

struct ExporterOptions
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 9877;
    // Probes under way at once; more wait their turn. A probe waiting on a
    // node costs a few sockets and threads, no work, so a node that does not
    // answer holds one of many.
    int maxProbes = 256;
    int probeTimeoutMs = 10000; // the longest probe when a scrape names no time-out
    bool full = false; // account labels unmasked
    std::optional<ServiceTarget> node; // for /metrics
    std::optional<ServiceTarget> console; // for the reward figures
    // The targets /probe may reach; none given: any target.
    std::optional<TargetPolicy> allowedTargets;
};

// "ADDR:PORT" or "[IPv6]:PORT" to its parts; nullopt when it does not read.
std::optional<std::pair<QString, int>> parseListen(const QString &text);

// The node origin of a /probe target, when it is an http or https origin.
std::optional<QString> probeTarget(const QString &target, QString *problem);

// The probe's budget in ms for a scrape whose time-out header says `header`
// seconds (empty when absent), never above `ceilingMs`.
int probeBudgetMs(const QByteArray &header, int ceilingMs);

// One probe of one node: every call side by side, the figures read from what
// came back by the deadline. A probe of a node that left its last probe
// waiting starts with one call, and the others follow once that one has been
// answered: a node that has gone silent holds one call, not all of them.
class Probe : public QObject
{
    Q_OBJECT

public:
    Probe(CtlServices *services, std::optional<ServiceTarget> node, std::optional<ServiceTarget> console, int budgetMs,
          bool fullAccounts, QObject *parent = nullptr);
    // Starts with one call only and the rest once it has been answered.
    void startWithOneCall() { m_oneFirst = true; }
    // `done` runs once, with the exposition text and whether calls to the
    // node were still waiting at the deadline; the probe then deletes itself.
    void run(std::function<void(QByteArray, bool stalled)> done);

private:
    // Reads one node operation's `data` into the figures.
    using Reader = void (Probe::*)(const QJsonValue &data);

    void armBudget();
    void queueNodeCall(const char *path, Check check, Reader read);
    void nodeReplied(Reader read, Expected<QJsonValue> reply);
    void readRunningState(const QJsonValue &data);
    void readRate(const QJsonValue &data);
    void readReceiving(const QJsonValue &data);
    void readGpus(const QJsonValue &data);
    void readHardware(const QJsonValue &data);
    void readWorker(const QJsonValue &data);
    void readAccounts(const QJsonValue &data);
    // The console's reward figure of each account, all or none.
    void askRewards(const QJsonArray &accounts);
    void readRewards(const QJsonArray &accounts, const RewardMap &rewards);
    void finish();
    void nodeFailed() { m_nodeFailed = true; }
    void consoleFailed() { m_consoleFailed = true; }
    void settled();
    void startCalls(size_t from);

    Session *m_session;
    bool m_full;
    int m_budgetMs;
    int m_openNode = 0; // node calls under way
    int m_openConsole = 0; // console lookups under way
    bool m_awaitingFirst = false; // the rest of the calls wait for the first
    bool m_consoleAsked = false;
    bool m_nodeFailed = false;
    bool m_consoleFailed = false;
    bool m_done = false;
    NodeFigures m_figures;
    QElapsedTimer m_clock;
    QTimer m_budget;
    std::function<void(QByteArray, bool)> m_result;
    bool m_oneFirst = false;
    bool m_stalled = false;
    std::vector<std::function<void()>> m_calls; // the node calls, not yet started
};

class Exporter : public QObject
{
    Q_OBJECT

public:
    Exporter(CtlServices *services, ExporterOptions options, QObject *parent = nullptr);
    ~Exporter() override;

    // Binds and serves; false with the reason when the address cannot be bound.
    bool start(QString *error);
    void stop();
    [[nodiscard]] QString address() const;
    [[nodiscard]] int port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ovrin::ctl
