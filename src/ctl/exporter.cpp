#include "exporter.h"

#include "formats.h"
#include "revenuelookup.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <sys/socket.h>

namespace ovrin::ctl {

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

std::optional<QString> probeTarget(const std::string &target, QString *problem)
{
    const QUrl url(QString::fromStdString(target), QUrl::StrictMode);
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

int probeBudgetMs(const std::string &header, int ceilingMs)
{
    int budget = ceilingMs;
    if (!header.empty()) {
        bool ok = false;
        const double secs = QString::fromStdString(header).toDouble(&ok);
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

std::optional<double> number(const QJsonValue &record, const char *field)
{
    const QJsonValue v = record.toObject().value(QLatin1String(field));
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return v.toDouble();
    return std::nullopt;
}

std::optional<double> ratio(const QJsonValue &record, const char *field)
{
    const auto v = number(record, field);
    return v ? std::optional(*v / 100.0) : std::nullopt;
}

} // namespace

Probe::Probe(CtlServices *services, std::optional<ServiceTarget> node, std::optional<ServiceTarget> console,
             int budgetMs, bool fullAccounts, QObject *parent)
    : QObject(parent),
      m_session(new Session(services, std::move(node), std::move(console), QDeadlineTimer(budgetMs), this)),
      m_full(fullAccounts),
      m_budgetMs(budgetMs)
{
    m_figures.serviceUp = {{QStringLiteral("node"), true}, {QStringLiteral("console"), true}};
}

void Probe::failed(const char *service) { m_figures.serviceUp[QLatin1String(service)] = false; }

void Probe::run(std::function<void(QByteArray)> done)
{
    m_result = std::move(done);
    m_clock.start();
    // Whatever has not come back by the deadline counts as failed.
    QTimer::singleShot(m_budgetMs, this, [this] {
        if (m_open > 0) {
            failed("node");
            finish();
        }
    });
    auto call = [this](const char *path, Check check, std::function<void(const QJsonValue &)> read) {
        ++m_open;
        m_session->get(Service::Node, QLatin1String(path), check, [this, read](Expected<QJsonValue> reply) {
            if (m_done)
                return;
            if (reply)
                read(reply.value());
            else
                failed("node");
            if (--m_open == 0)
                finish();
        });
    };
    call("get/running/state", Check::Data, [this](const QJsonValue &d) {
        if (const auto started = number(d, "running_time"))
            m_figures.uptimeSeconds = std::max(0.0, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - *started);
        else
            failed("node");
        m_figures.completedTasks = number(d, "completed_task_count");
        m_figures.lagSeconds = lagSeconds(d.toObject().value(QLatin1String("nm_delay_time")));
        if (!m_figures.completedTasks || !m_figures.lagSeconds)
            failed("node");
    });
    call("get/running/tp", Check::Number, [this](const QJsonValue &d) { m_figures.rate = d.toDouble(); });
    call("get/recv/status", Check::CodeOnly, [this](const QJsonValue &d) {
        if (d.isBool() || d.isUndefined())
            m_figures.receiving = d.toBool(false);
        else
            failed("node");
    });
    call("list/gpu/info", Check::Data, [this](const QJsonValue &d) {
        if (!d.isArray())
            return failed("node");
        const QJsonArray list = d.toArray();
        std::vector<NodeFigures::Gpu> gpus;
        for (qsizetype i = 0; i < list.size() && i < kMaxGpus; ++i) {
            const QJsonValue g = list.at(i);
            NodeFigures::Gpu gpu;
            gpu.seq = displayAsReceived(g.toObject().value(QLatin1String("seq")));
            gpu.model = g.toObject().value(QLatin1String("model")).toString();
            gpu.temperature = number(g, "temp");
            gpu.utilization = ratio(g, "usage");
            gpu.power = number(g, "power_rating");
            gpu.memory = number(g, "mem_total");
            if (!g.isObject() || !gpu.temperature || !gpu.utilization || !gpu.power || !gpu.memory)
                failed("node");
            gpus.push_back(std::move(gpu));
        }
        m_figures.gpus = std::move(gpus);
        m_figures.gpuCount = int(list.size());
    });
    call("get/hardware/info", Check::Data, [this](const QJsonValue &d) {
        m_figures.cpu = ratio(d, "cpu_usage");
        m_figures.memory = ratio(d, "ram_usage");
        m_figures.disk = ratio(d, "disk_usage");
        m_figures.memoryBytes = number(d, "ram_size");
        m_figures.diskBytes = number(d, "disk_size");
        if (!m_figures.cpu || !m_figures.memory || !m_figures.disk)
            failed("node");
    });
    call("list/benefit/acc", Check::Data, [this](const QJsonValue &d) {
        if (!d.isArray())
            return failed("node");
        QJsonArray accounts;
        for (const QJsonValue &a : d.toArray()) {
            if (!a.isString())
                return failed("node");
            if (accounts.size() < kMaxAccounts)
                accounts.append(a);
        }
        // The screens' all-or-nothing lookup: every account's figure, or none.
        auto *lookup = new RevenueLookup(this);
        lookup->setFetch([this](const QJsonValue &address, QObject *context, Callback<QJsonValue> done) {
            m_session->totalReward(address, context, std::move(done));
        });
        ++m_open;
        connect(lookup, &RevenueLookup::failed, this, [this] {
            if (m_done)
                return;
            failed("console");
            if (--m_open == 0)
                finish();
        });
        connect(lookup, &RevenueLookup::applied, this, [this, accounts](const RewardMap &rewards) {
            if (m_done)
                return;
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
                    failed("console");
                    continue;
                }
                list.push_back({m_full ? address : maskAccount(QJsonValue(address)), *value});
            }
            m_figures.rewards = std::move(list);
            if (--m_open == 0)
                finish();
        });
        lookup->run(accounts);
    });
}

void Probe::finish()
{
    if (m_done)
        return;
    m_done = true;
    m_figures.up = std::all_of(m_figures.serviceUp.begin(), m_figures.serviceUp.end(),
                               [](const auto &entry) { return entry.second; });
    m_figures.scrapeSeconds = double(m_clock.nsecsElapsed()) / 1e9;
    if (m_result)
        m_result(renderFigures(m_figures));
    deleteLater();
}

// ---- Exporter -----------------------------------------------------------------

namespace {

// When the connection that a handler thread serves was accepted: a scrape that
// waited for a free thread has spent that time of its budget already.
thread_local std::optional<std::chrono::steady_clock::time_point> t_accepted;

class TimedPool : public httplib::TaskQueue
{
public:
    explicit TimedPool(size_t threads) : m_pool(threads) {}
    void enqueue(std::function<void()> fn) override
    {
        m_pool.enqueue([fn = std::move(fn), accepted = std::chrono::steady_clock::now()] {
            t_accepted = accepted;
            fn();
            t_accepted.reset();
        });
    }
    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
};

} // namespace

// Probes under way at once; a waiting scrape gives up at its deadline.
class ProbeSlots
{
public:
    void setCount(int n)
    {
        std::lock_guard lock(m_mutex);
        m_free = n;
    }
    bool acquireUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_until(lock, deadline, [this] { return m_free > 0; }))
            return false;
        --m_free;
        return true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_free;
        }
        m_changed.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_free = 0;
};

struct Exporter::Impl
{
    CtlServices *services = nullptr;
    ExporterOptions options;
    httplib::Server server;
    std::thread thread;
    ProbeSlots probeSlots;
    int boundPort = 0;
    QPointer<QObject> bridge;

    static QByteArray downText(double seconds)
    {
        NodeFigures figures;
        figures.scrapeSeconds = seconds;
        return renderFigures(figures);
    }

    void serve(const httplib::Request &req, httplib::Response &res, const std::optional<ServiceTarget> &node)
    {
        // The first request of a connection counts from its acceptance.
        const auto started = t_accepted.value_or(std::chrono::steady_clock::now());
        t_accepted.reset();
        auto elapsedSecs = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        };
        const int budget = probeBudgetMs(req.get_header_value("X-Prometheus-Scrape-Timeout-Seconds"),
                                         options.probeTimeoutMs);
        const auto deadline = started + std::chrono::milliseconds(budget);
        static constexpr char kType[] = "text/plain; version=0.0.4; charset=utf-8";
        if (!probeSlots.acquireUntil(deadline)) {
            // Too many probes already: this scrape still gets its answer in time.
            const QByteArray body = downText(elapsedSecs());
            res.set_content(body.constData(), size_t(body.size()), kType);
            return;
        }
        struct Release
        {
            ProbeSlots &s;
            ~Release() { s.release(); }
        } release{probeSlots};

        const int remaining = int(std::max<qint64>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count()));
        auto promise = std::make_shared<std::promise<QByteArray>>();
        std::future<QByteArray> future = promise->get_future();
        const bool posted = QMetaObject::invokeMethod(
            bridge.data(),
            [this, node, remaining, promise] {
                auto *probe = new Probe(services, node, options.console, remaining, options.full, bridge.data());
                probe->run([promise](QByteArray text) { promise->set_value(std::move(text)); });
            },
            Qt::QueuedConnection);
        QByteArray body;
        if (posted && future.wait_for(std::chrono::milliseconds(remaining + 100)) == std::future_status::ready)
            body = future.get();
        else
            body = downText(elapsedSecs());
        res.set_content(body.constData(), size_t(body.size()), kType);
    }
};

Exporter::Exporter(CtlServices *services, ExporterOptions options, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->services = services;
    d->options = std::move(options);
    d->bridge = this;
}

Exporter::~Exporter() { stop(); }

bool Exporter::start(QString *error)
{
    Impl *impl = d.get();
    const int wanted = impl->options.maxProbes;
    impl->probeSlots.setCount(wanted);

    // Threads to hold every scrape of a large fleet at once while probes take
    // their turns; connections beyond them wait, their wait counted in their budget.
    const int threads = std::max(128, wanted + 16);
    impl->server.new_task_queue = [threads] { return new TimedPool(size_t(threads)); };
    impl->server.set_tcp_nodelay(true);
    impl->server.set_keep_alive_timeout(5);
    impl->server.set_read_timeout(5, 0);
    impl->server.set_write_timeout(5, 0);
    impl->server.set_payload_max_length(64 * 1024);

    impl->server.Get("/metrics", [impl](const httplib::Request &req, httplib::Response &res) {
        impl->serve(req, res, impl->options.node);
    });
    impl->server.Get("/probe", [impl](const httplib::Request &req, httplib::Response &res) {
        QString problem;
        const auto origin = req.has_param("target")
                                ? probeTarget(req.get_param_value("target"), &problem)
                                : (problem = QStringLiteral("the parameter target is missing"), std::nullopt);
        if (!origin) {
            res.status = 400;
            res.set_content(problem.toStdString() + "\n", "text/plain; charset=utf-8");
            return;
        }
        ServiceTarget node{*origin, QStringLiteral("/api/v1/power/")};
        if (impl->options.node)
            node.path = impl->options.node->path;
        impl->serve(req, res, node);
    });
    impl->server.Get("/", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("ovrinctl serve-metrics\n/metrics  the node of the env file\n/probe?target=ORIGIN  a node "
                        "service at ORIGIN\n",
                        "text/plain; charset=utf-8");
    });

    // The library listens with a backlog of 5: a fleet's scrapes arriving
    // together would see their connections dropped and retried a second
    // later. The socket is caught as it is made and listens again, deeper.
    auto listening = std::make_shared<int>(-1);
    impl->server.set_socket_options([listening](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listening = sock;
    });
    const std::string host = impl->options.host.toStdString();
    if (impl->options.port == 0)
        impl->boundPort = impl->server.bind_to_any_port(host);
    else if (impl->server.bind_to_port(host, impl->options.port))
        impl->boundPort = impl->options.port;
    if (impl->boundPort <= 0) {
        *error = QStringLiteral("cannot listen on %1").arg(address());
        return false;
    }
    if (*listening >= 0)
        ::listen(*listening, 1024);
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    return true;
}

void Exporter::stop()
{
    if (d->thread.joinable()) {
        d->server.stop();
        d->thread.join();
    }
}

int Exporter::port() const { return d->boundPort > 0 ? d->boundPort : d->options.port; }

QString Exporter::address() const
{
    const QString host = d->options.host.contains(u':') ? u'[' + d->options.host + u']' : d->options.host;
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
}

} // namespace ovrin::ctl
