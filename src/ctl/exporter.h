#pragma once

// `serve-metrics`: a Prometheus exporter. Scrapes are served on the main
// thread's event loop, as are the service calls of every probe; each scrape
// gets its text before its time-out, and probes beyond the allowed number at
// once wait their turn as long as their time-out leaves room.

#include "consoleservice.h"
#include "ctlservices.h"
#include "metrics.h"
#include "nodeservice.h"
#include "revenuelookup.h"
#include "targetpolicy.h"

#include <QDeadlineTimer>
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
    // A typed call of the node service, and the step that reads its value.
    template <typename T>
    using NodeCall = void (NodeService::*)(QObject *context, ReplyCallback<T> done);
    template <typename T>
    using Reader = void (Probe::*)(const T &value);

    void armBudget();
    template <typename T>
    void queueNodeCall(NodeCall<T> call, Reader<T> read);
    // A node call has come back: `ok` when its value was read, `late` when
    // the deadline had passed by then.
    void nodeAnswered(bool ok, bool late);
    void readRunningState(const RunningState &state);
    void readRate(const double &rate);
    void readReceiving(const QJsonValue &receiving);
    void readGpus(const GpuList &list);
    void readHardware(const HardwareInfo &hardware);
    void readWorker(const WorkerInfo &worker);
    void readAccounts(const AccountList &list);
    // The console's reward figure of each account, all or none.
    void askRewards(const QJsonArray &accounts);
    void readRewards(const QJsonArray &accounts, const RewardMap &rewards);
    void finish();
    void nodeFailed() { m_nodeFailed = true; }
    void consoleFailed() { m_consoleFailed = true; }
    void settled();
    void startCalls(size_t from);

    QDeadlineTimer m_deadline; // shared by every call of the probe
    NodeService m_node;
    ConsoleService m_console;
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
