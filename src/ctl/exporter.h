#pragma once

// `serve-metrics`: a Prometheus exporter. Scrapes are served on the main
// thread's event loop, as are the service calls of every probe; each scrape
// gets its text before its time-out, and probes beyond the allowed number at
// once wait their turn as long as their time-out leaves room.

#include "ctlservices.h"
#include "metrics.h"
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
    int maxProbes = 16; // probes under way at once; more wait their turn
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
// came back by the deadline.
class Probe : public QObject
{
    Q_OBJECT

public:
    Probe(CtlServices *services, std::optional<ServiceTarget> node, std::optional<ServiceTarget> console, int budgetMs,
          bool fullAccounts, QObject *parent = nullptr);
    // `done` runs once, with the exposition text; the probe then deletes itself.
    void run(std::function<void(QByteArray)> done);

private:
    void finish();
    void nodeFailed() { m_nodeFailed = true; }
    void consoleFailed() { m_consoleFailed = true; }
    void settled();

    Session *m_session;
    bool m_full;
    int m_budgetMs;
    int m_openNode = 0; // node calls under way
    int m_openConsole = 0; // console lookups under way
    bool m_consoleAsked = false;
    bool m_nodeFailed = false;
    bool m_consoleFailed = false;
    bool m_done = false;
    NodeFigures m_figures;
    QElapsedTimer m_clock;
    QTimer m_budget;
    std::function<void(QByteArray)> m_result;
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
