#include "exporter.h"

#include "appconfig.h"
#include "formats.h"
#include "httpserve.h"
#include "revenuelookup.h"
#include "session.h"

#include <QDateTime>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <deque>

#include <sys/resource.h>

namespace ovrin::ctl {

// Splits at the last colon, so "[::1]:9877" gives the host "::1" and port 9877, while "::1:9877"
// is refused because its host part still holds colons. An empty host is refused too, as in ":9877"
// or "[]:9877". Port 0 is accepted and leaves the choice to the system.
std::optional<std::pair<QString, int>> parseListen(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return std::nullopt; // an IPv6 address needs its brackets
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 0 || port > 65535 || host.isEmpty())
        return std::nullopt;
    return std::pair{host, port};
}

// `problem` is written only on failure and must not be null. A single trailing slash is tolerated
// and removed, so that the API path can be appended to the result in the same way for either
// spelling.
std::optional<QString> probeTarget(const QString &target, QString *problem)
{
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty()) {
        *problem = QStringLiteral("target must be an http or https origin such as http://127.0.0.1:9091");
        return std::nullopt;
    }
    if ((!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty()) {
        *problem = QStringLiteral("target must be an origin only: scheme, host and port");
        return std::nullopt;
    }
    return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
}

// With a ceiling of 10000, a header of "10" gives 10000 - 2000 = 8000 ms and "1" gives 1000 - 250
// = 750 ms. "0.2" would come to -50 and is raised to the floor of 50. A header that is absent, not
// a number, zero or negative leaves the ceiling as the budget.
int probeBudgetMs(const QByteArray &header, int ceilingMs)
{
    int budget = ceilingMs;
    if (!header.isEmpty()) {
        bool ok = false;
        const double secs = header.toDouble(&ok);
        if (ok && std::isfinite(secs) && secs > 0) {
            // Leave a fifth of the scrape's time, at least 250 ms, for the answer
            // to be written and to travel on a busy machine.
            const double ms = secs * 1000.0;
            budget = std::min(budget, int(std::max(50.0, ms - std::max(250.0, ms / 5.0))));
        }
    }
    return std::max(50, budget);
}

// ---- Probe ------------------------------------------------------------------

namespace {

std::optional<double> number(const QJsonValue &v)
{
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return v.toDouble();
    return std::nullopt;
}

std::optional<double> ratio(const QJsonValue &percent)
{
    const auto v = number(percent);
    return v ? std::optional(*v / 100.0) : std::nullopt;
}

} // namespace

Probe::Probe(CtlServices *services, std::optional<ServiceTarget> node, std::optional<ServiceTarget> console,
             int budgetMs, bool fullAccounts, QObject *parent)
    : QObject(parent),
      m_deadline(budgetMs),
      // Every call before the probe's deadline; the exporter keeps each one
      // within the origin it was asked to probe.
      m_node(services->request(), services->targetAt(node, m_deadline, kMaxReplyBytes)),
      m_console(services->request(), services->targetAt(console, m_deadline, kMaxReplyBytes)),
      m_full(fullAccounts),
      m_budgetMs(budgetMs)
{}

void Probe::settled()
{
    if (!m_done && m_openNode == 0 && m_openConsole == 0)
        finish();
}

void Probe::run(std::function<void(QByteArray, bool)> done)
{
    m_result = std::move(done);
    m_clock.start();
    armBudget();
    queueNodeCall<RunningState>(&NodeService::getRunningState, &Probe::readRunningState);
    queueNodeCall<double>(&NodeService::getRunningTp, &Probe::readRate);
    queueNodeCall<QJsonValue>(&NodeService::getRecvStatus, &Probe::readReceiving);
    queueNodeCall<GpuList>(&NodeService::listGpuInfo, &Probe::readGpus);
    queueNodeCall<HardwareInfo>(&NodeService::getHardwareInfo, &Probe::readHardware);
    queueNodeCall<WorkerInfo>(&NodeService::getWorkerInfo, &Probe::readWorker);
    queueNodeCall<AccountList>(&NodeService::listBenefitAcc, &Probe::readAccounts);
    if (m_oneFirst) {
        m_awaitingFirst = true;
        m_calls.front()();
    } else {
        startCalls(0);
    }
}

void Probe::armBudget()
{
    // Whatever has not come back by the deadline counts as failed, for the
    // service it was asked of. The timer goes with the probe: a probe that
    // ends early leaves nothing behind to wait out its budget.
    m_budget.setSingleShot(true);
    connect(&m_budget, &QTimer::timeout, this, [this] {
        if (m_openNode > 0) {
            nodeFailed();
            m_stalled = true;
        }
        if (m_openConsole > 0)
            consoleFailed();
        finish();
    });
    m_budget.start(m_budgetMs);
}

template <typename T>
void Probe::queueNodeCall(NodeCall<T> call, Reader<T> read)
{
    m_calls.push_back([this, call, read] {
        ++m_openNode;
        (m_node.*call)(this, [this, read](Reply<T> reply) {
            if (m_done)
                return;
            const bool late = m_deadline.hasExpired();
            if (reply.value)
                (this->*read)(reply.value.value());
            nodeAnswered(reply.value.ok(), late);
        });
    });
}

void Probe::nodeAnswered(bool ok, bool late)
{
    if (!ok) {
        nodeFailed();
        m_stalled = m_stalled || late;
    }
    --m_openNode;
    if (m_awaitingFirst) {
        // The first call has come back: the rest follow while there is time left.
        m_awaitingFirst = false;
        if (!late)
            startCalls(1);
    }
    settled();
}

void Probe::readRunningState(const RunningState &state)
{
    if (const auto started = number(state.runningTime))
        // `running_time` is the moment the node started; one in the future
        // (a clock ahead of the exporter's) reads as now.
        m_figures.startTime = std::min(*started, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    else
        nodeFailed();
    m_figures.completedTasks = number(state.completedTaskCount);
    m_figures.lagSeconds = lagSeconds(state.delayTime);
    if (state.location.isString())
        m_figures.location = state.location.toString();
    if (!m_figures.completedTasks || !m_figures.lagSeconds)
        nodeFailed();
}

void Probe::readRate(const double &rate) { m_figures.rate = rate; }

void Probe::readReceiving(const QJsonValue &receiving)
{
    if (receiving.isBool() || receiving.isUndefined())
        m_figures.receiving = receiving.toBool(false);
    else
        nodeFailed();
}

void Probe::readGpus(const GpuList &list)
{
    if (!list.isList)
        return nodeFailed();
    std::vector<NodeFigures::Gpu> gpus;
    for (qsizetype i = 0; i < list.size() && i < kMaxGpus; ++i) {
        // An element that is not an object has none of the figures.
        const GpuInfo g = list.at(i);
        NodeFigures::Gpu gpu;
        gpu.seq = displayAsReceived(g.seq);
        gpu.model = g.model.toString();
        gpu.temperature = number(g.temp);
        gpu.utilization = ratio(g.usage);
        gpu.power = number(g.powerRating);
        gpu.memory = number(g.memTotal);
        if (!gpu.temperature || !gpu.utilization || !gpu.power || !gpu.memory)
            nodeFailed();
        gpus.push_back(std::move(gpu));
    }
    m_figures.gpus = std::move(gpus);
    m_figures.gpuCount = int(list.size());
}

void Probe::readHardware(const HardwareInfo &hardware)
{
    m_figures.cpu = ratio(hardware.cpuUsage);
    m_figures.memory = ratio(hardware.ramUsage);
    m_figures.disk = ratio(hardware.diskUsage);
    m_figures.memoryBytes = number(hardware.ramSize);
    m_figures.diskBytes = number(hardware.diskSize);
    if (hardware.cpuName.isString())
        m_figures.cpuModel = hardware.cpuName.toString();
    if (!m_figures.cpu || !m_figures.memory || !m_figures.disk)
        nodeFailed();
}

void Probe::readWorker(const WorkerInfo &worker)
{
    if (worker.workerAcc.isString())
        m_figures.nodeId = worker.workerAcc.toString();
    else
        nodeFailed();
}

void Probe::readAccounts(const AccountList &list)
{
    if (!list.isList)
        return nodeFailed();
    QJsonArray accounts;
    for (const QJsonValue &a : list.addresses) {
        if (!a.isString())
            return nodeFailed();
        if (accounts.size() < kMaxAccounts)
            accounts.append(a);
    }
    if (accounts.isEmpty() || m_console.target().service.target.isEmpty())
        return; // nothing to ask the console, or no console to ask
    askRewards(accounts);
}

void Probe::askRewards(const QJsonArray &accounts)
{
    // The screens' all-or-nothing lookup: every account's figure, or none.
    auto *lookup = new RevenueLookup(this);
    lookup->setConsole(&m_console);
    m_consoleAsked = true;
    ++m_openConsole;
    connect(lookup, &RevenueLookup::failed, this, [this] {
        if (m_done)
            return;
        consoleFailed();
        --m_openConsole;
        settled();
    });
    connect(lookup, &RevenueLookup::applied, this, [this, accounts](const RewardMap &rewards) {
        if (m_done)
            return;
        readRewards(accounts, rewards);
        --m_openConsole;
        settled();
    });
    lookup->run(accounts);
}

void Probe::readRewards(const QJsonArray &accounts, const RewardMap &rewards)
{
    std::vector<QPair<QString, double>> list;
    for (const QJsonValue &a : accounts) {
        const QString address = a.toString();
        const QJsonValue total = rewards.value(address).total;
        std::optional<double> value;
        if (total.isDouble())
            value = total.toDouble();
        else if (total.isString()) {
            bool ok = false;
            const double v = total.toString().toDouble(&ok);
            if (ok)
                value = v;
        }
        if (!value || !std::isfinite(*value)) {
            consoleFailed();
            continue;
        }
        list.push_back({m_full ? address : maskAccount(QJsonValue(address)), *value});
    }
    m_figures.rewards = std::move(list);
}

void Probe::startCalls(size_t from)
{
    for (size_t i = from; i < m_calls.size(); ++i)
        m_calls[i]();
    m_calls.clear();
}

void Probe::finish()
{
    if (m_done)
        return;
    m_done = true;
    m_budget.stop();
    m_figures.up = !m_nodeFailed;
    if (m_consoleAsked)
        m_figures.consoleUp = !m_consoleFailed;
    m_figures.probeSeconds = double(m_clock.nsecsElapsed()) / 1e9;
    if (m_result)
        m_result(renderFigures(m_figures), m_stalled);
    deleteLater();
}

// ---- Exporter -----------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kType[] = "text/plain; version=0.0.4; charset=utf-8";

// A moment already past gives 0. The upper bound keeps the count within the int a QTimer takes,
// and parts of a millisecond are cut off.
int msUntil(Clock::time_point when)
{
    return int(std::clamp<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count(), 0,
                                  INT_MAX));
}

} // namespace

struct Exporter::Impl
{
    // Scrapes that may wait for a probe, for each probe allowed at once.
    static constexpr size_t kWaitingPerProbe = 4;

    // A scrape waiting for a probe to end before its own can start.
    struct Waiting
    {
        HttpResponder responder;
        std::optional<ServiceTarget> node;
        Clock::time_point started, deadline;
        bool withOwn = false; // the exporter's own figures follow the node's
        std::unique_ptr<QTimer> timeUp; // goes with the entry once it is served
    };

    // Why a scrape was answered without a probe.
    enum Refusal { NotAllowed, BadTarget, TooBusy, WaitedTooLong, kRefusals };
    static constexpr const char *kRefusalNames[kRefusals] = {"not_allowed", "bad_target", "too_busy",
                                                             "waited_too_long"};

    CtlServices *services = nullptr;
    ExporterOptions options;
    QObject *owner = nullptr;
    HttpServer *server = nullptr;
    int freeProbes = 0;
    std::deque<std::shared_ptr<Waiting>> waiting;
    quint64 probesStarted = 0;
    quint64 refused[kRefusals] = {};
    // Targets whose last probe was still waiting on the node at its deadline;
    // their next probe starts with one call. Bounded: past the bound it starts
    // afresh, which costs one full probe of each silent node.
    static constexpr qsizetype kMaxStalled = 4096;
    QSet<QString> stalled;

    QByteArray ownText() const
    {
        ExporterFigures f;
        f.version = appConfig().version;
        f.probesInFlight = options.maxProbes - freeProbes;
        f.probes = probesStarted;
        for (int i = 0; i < kRefusals; ++i)
            f.refused.push_back({QLatin1String(kRefusalNames[i]), refused[i]});
        f.connectionsEvicted = server ? server->evictedConnections() : 0;
        return renderExporterFigures(f);
    }

    QByteArray downText(const Waiting &w) const
    {
        NodeFigures figures;
        figures.probeSeconds = std::chrono::duration<double>(Clock::now() - w.started).count();
        return renderFigures(figures) + (w.withOwn ? ownText() : QByteArray());
    }

    void refuse(Refusal why, const HttpResponder &responder, int status, const QString &reason)
    {
        ++refused[why];
        responder.answer(status, "text/plain; charset=utf-8", (reason + u'\n').toUtf8());
    }

    void handle(const HttpRequest &req, const HttpResponder &responder)
    {
        if (req.path == u"/metrics")
            return serve(req, responder, options.node, true);
        if (req.path == u"/probe") {
            QString problem;
            const auto origin = req.query.hasQueryItem(QStringLiteral("target"))
                                    ? probeTarget(
                                        req.query.queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded),
                                        &problem)
                                    : (problem = QStringLiteral("the parameter target is missing"), std::nullopt);
            if (!origin)
                return refuse(BadTarget, responder, 400, problem);
            if (options.allowedTargets && !options.allowedTargets->allows(QUrl(*origin)))
                return refuse(
                    NotAllowed, responder, 403,
                    QStringLiteral("target %1 is not among the targets this exporter may probe").arg(*origin));
            ServiceTarget node{*origin, QStringLiteral("/api/v1/power/")};
            if (options.node)
                node.path = options.node->path;
            return serve(req, responder, node, false);
        }
        if (req.path == u"/")
            return responder.answer(200, "text/plain; charset=utf-8",
                                    "ovrinctl serve-metrics\n/metrics  the node of the env file\n/probe?target=ORIGIN  "
                                    "a node service at ORIGIN\n");
        responder.answer(404, "text/plain; charset=utf-8", "not found\n");
    }

    void serve(const HttpRequest &req, const HttpResponder &responder, const std::optional<ServiceTarget> &node,
               bool withOwn)
    {
        // The first request of a connection counts from its acceptance.
        const int budget = probeBudgetMs(req.header("x-prometheus-scrape-timeout-seconds"), options.probeTimeoutMs);
        auto w = std::make_shared<Waiting>(
            Waiting{responder, node, req.started, req.started + std::chrono::milliseconds(budget), withOwn, nullptr});
        if (freeProbes > 0)
            return run(w);
        // Too many probes already: this scrape waits its turn, and still gets
        // its answer in time when none comes. A flood beyond what the probes
        // could serve in a few turns is refused at once: the scrape fails as
        // the exporter's, and says nothing about the node.
        if (waiting.size() >= size_t(options.maxProbes) * kWaitingPerProbe)
            return refuse(TooBusy, responder, 503, QStringLiteral("too many scrapes at once"));
        waiting.push_back(w);
        w->timeUp = std::make_unique<QTimer>();
        w->timeUp->setSingleShot(true);
        QObject::connect(w->timeUp.get(), &QTimer::timeout, owner, [this, raw = w.get()] {
            const auto at = std::find_if(waiting.begin(), waiting.end(),
                                         [raw](const std::shared_ptr<Waiting> &e) { return e.get() == raw; });
            if (at == waiting.end())
                return;
            const std::shared_ptr<Waiting> w = *at;
            waiting.erase(at);
            w->timeUp.release()->deleteLater(); // it is the sender of this call
            ++refused[WaitedTooLong];
            w->responder.answer(200, kType, downText(*w));
        });
        w->timeUp->start(msUntil(w->deadline));
    }

    void run(const std::shared_ptr<Waiting> &w)
    {
        --freeProbes;
        ++probesStarted;
        auto *probe = new Probe(services, w->node, options.console, std::max(1, msUntil(w->deadline)), options.full,
                                owner);
        const QString target = w->node ? w->node->target : QString();
        if (stalled.contains(target))
            probe->startWithOneCall();
        // The probe ends by its deadline whatever the services do, and its
        // slot is free again when it goes.
        QObject::connect(probe, &QObject::destroyed, owner, [this] {
            ++freeProbes;
            next();
        });
        probe->run([this, target, responder = w->responder, withOwn = w->withOwn](QByteArray text, bool wasStalled) {
            if (!wasStalled)
                stalled.remove(target);
            else if (stalled.size() < kMaxStalled)
                stalled.insert(target);
            else
                stalled.clear();
            responder.answer(200, kType, withOwn ? text + ownText() : text);
        });
    }

    void next()
    {
        while (freeProbes > 0 && !waiting.empty()) {
            const std::shared_ptr<Waiting> w = waiting.front();
            waiting.pop_front();
            if (!w->responder.open())
                continue; // the client went while it waited
            if (msUntil(w->deadline) < 1) {
                ++refused[WaitedTooLong];
                w->responder.answer(200, kType, downText(*w));
                continue;
            }
            run(w);
        }
    }
};

Exporter::Exporter(CtlServices *services, ExporterOptions options, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->services = services;
    d->services->keepRedirectsWithinOrigin();
    d->options = std::move(options);
    d->owner = this;
}

// The server goes first, while `d` still exists, because its handler holds a plain pointer to the
// Impl.
Exporter::~Exporter() { stop(); }

namespace {

// Each probe call holds a socket and its network thread's wake-up
// descriptor, on top of the clients' connections: the soft limit of open
// files a user service gets (1024) would be reached long before the limits
// of probes and connections. It is raised as far as the hard limit lets.
// Returns the limit in force.
rlim_t raiseOpenFilesLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 1024;
    const rlim_t wanted = std::min<rlim_t>(files.rlim_max, 65536);
    if (files.rlim_cur < wanted) {
        files.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
            ::getrlimit(RLIMIT_NOFILE, &files);
    }
    return files.rlim_cur;
}

} // namespace

bool Exporter::start(QString *error)
{
    Impl *impl = d.get();
    // Clients' connections take at most a quarter of the open files allowed,
    // leaving the rest to the probes' calls.
    const rlim_t files = raiseOpenFilesLimit();
    HttpLimits limits;
    limits.maxConnections = int(std::clamp<rlim_t>(files / 4, 64, rlim_t(limits.maxConnections)));
    limits.maxPerClient = std::min(limits.maxPerClient, limits.maxConnections / 2);
    impl->freeProbes = impl->options.maxProbes;
    impl->server = new HttpServer(
        [impl](const HttpRequest &req, const HttpResponder &responder) { impl->handle(req, responder); }, limits, this);

    QHostAddress address;
    if (!address.setAddress(impl->options.host)) {
        // A host name: the first address it resolves to.
        const QHostInfo info = QHostInfo::fromName(impl->options.host);
        if (!info.addresses().isEmpty())
            address = info.addresses().constFirst();
    }
    QString reason;
    if (address.isNull() || !impl->server->listen(address, impl->options.port, &reason)) {
        *error = QStringLiteral("cannot listen on %1").arg(this->address());
        if (!reason.isEmpty())
            *error += QStringLiteral(": ") + reason;
        delete impl->server;
        impl->server = nullptr;
        return false;
    }
    return true;
}

void Exporter::stop()
{
    delete d->server;
    d->server = nullptr;
}

// With a configured port of 0 this gives the port the system chose, once the server is listening.
int Exporter::port() const { return d->server && d->server->port() > 0 ? d->server->port() : d->options.port; }

// An IPv6 host gets its brackets back, since parseListen removed them: "::1" becomes "[::1]" in
// the URL.
QString Exporter::address() const
{
    const QString host = d->options.host.contains(u':') ? u'[' + d->options.host + u']' : d->options.host;
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
}

} // namespace ovrin::ctl
