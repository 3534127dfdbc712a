// bench_exporter_fleet: one `ovrinctl serve-metrics` scraped as Prometheus
// scrapes a fleet, all on loopback, to show that slow peers take no room
// from the others.
//
//  - Silent nodes: 150 healthy simulated nodes scraped every --interval
//    seconds with a scrape time-out of --scrape-timeout, first alone, then with
//    50 silent nodes among them (half drop the connection attempts, as a host
//    that drops packets does: their listen queue is full; half accept and
//    never answer). Figures: the healthy nodes' p95 in both phases and their
//    ratio (goal <= 1.2), and failed scrapes of healthy nodes (must be 0).
//  - Idle sockets: --idle-sockets connections opened to the exporter and left
//    idle, then --idle-scrapes real scrapes, each on a new connection (failed:
//    must be 0).
//
// The exporter runs with the soft limit of open files a user service gets
// (1024), whatever this program's own limit is.

#include "benchstats.h"
#include "simulator.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using ovrin::bench::percentile;
using ovrin::sim::Fault;
using ovrin::sim::FaultKind;
using ovrin::sim::Simulator;
using Clock = std::chrono::steady_clock;

namespace {

// A loopback TCP socket, or -1.
int tcpSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd;
}

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A host that drops connection attempts: a listening socket that is never
// accepted from, whose queue is full, so the kernel drops further SYNs.
class BlackHole
{
public:
    BlackHole()
    {
        m_listen = tcpSocket();
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(m_listen, 0) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // Fill the queue.
        for (int i = 0; i < 2; ++i) {
            const int fd = tcpSocket();
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            sockaddr_in to = loopback(m_port);
            ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
            m_fillers.push_back(fd);
        }
    }
    ~BlackHole()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_listen >= 0)
            ::close(m_listen);
    }
    int port() const { return m_port; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Whether a connection attempt now goes unanswered for `ms`.
    bool drops(int ms) const
    {
        const int fd = tcpSocket();
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        sockaddr_in to = loopback(m_port);
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
        fd_set w;
        FD_ZERO(&w);
        FD_SET(fd, &w);
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        const int ready = ::select(fd + 1, nullptr, &w, nullptr, &tv);
        ::close(fd);
        return ready == 0;
    }

private:
    int m_listen = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

struct Result
{
    std::vector<double> healthyMs;
    long healthyFailed = 0;
    long silentLate = 0; // a silent node's scrape not answered within its time-out
    long silentWrong = 0; // answered, but not with ovrin_up 0
    long scrapes = 0;
};

// Every target scraped every `intervalMs`, the targets spread evenly over
// the interval, for `rounds` rounds, each on its own kept-alive connection.
Result scrapeFleet(int port, const std::vector<std::string> &healthy, const std::vector<std::string> &silent,
                   int intervalMs, double timeoutSecs, int rounds)
{
    std::vector<std::pair<std::string, bool>> targets;
    for (const auto &t : healthy)
        targets.emplace_back(t, true);
    for (const auto &t : silent)
        targets.emplace_back(t, false);
    // Silent ones among the healthy, not all at the end of the interval.
    std::vector<std::pair<std::string, bool>> mixed;
    for (size_t i = 0, h = 0, s = 0; i < targets.size(); ++i) {
        const bool takeSilent = s < silent.size() && (h >= healthy.size() || (i % 4) == 3);
        mixed.push_back(takeSilent ? targets[healthy.size() + s++] : targets[h++]);
    }
    Result result;
    std::mutex lock;
    const auto start = Clock::now() + std::chrono::milliseconds(200);
    const std::string timeoutHeader = std::to_string(timeoutSecs);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < mixed.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto &[target, isHealthy] = mixed[i];
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_connection_timeout(int(timeoutSecs), 0);
            c.set_read_timeout(int(timeoutSecs) + 2, 0);
            const std::string path = "/probe?target=" + httplib::detail::encode_query_param(target);
            const auto offset = std::chrono::milliseconds(intervalMs * long(i) / long(mixed.size()));
            for (int round = 0; round < rounds; ++round) {
                std::this_thread::sleep_until(start + offset + std::chrono::milliseconds(long(intervalMs) * round));
                const auto t0 = Clock::now();
                auto r = c.Get(path.c_str(), {{"X-Prometheus-Scrape-Timeout-Seconds", timeoutHeader}});
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                const bool inTime = ms <= timeoutSecs * 1000;
                std::lock_guard g(lock);
                ++result.scrapes;
                if (isHealthy) {
                    const bool up = r && r->status == 200 && r->body.find("\novrin_up 1\n") != std::string::npos;
                    if (!up || !inTime)
                        ++result.healthyFailed;
                    result.healthyMs.push_back(ms);
                } else {
                    if (!inTime)
                        ++result.silentLate;
                    else if (!r || r->status != 200 || r->body.find("\novrin_up 0\n") == std::string::npos)
                        ++result.silentWrong;
                }
            }
        });
    }
    for (auto &t : threads)
        t.join();
    return result;
}

int threadsOf(qint64 pid) { return int(ovrin::bench::procStatusField(pid, "Threads")); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto intArg = [&](const char *name, int fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const int healthyCount = intArg("--healthy", 150);
    const int silentCount = intArg("--silent", 50);
    const int intervalMs = intArg("--interval", 5) * 1000;
    const double timeoutSecs = intArg("--scrape-timeout", 4);
    const int rounds = intArg("--rounds", 4);
    const int idleSockets = intArg("--idle-sockets", 3000);
    const int idleScrapes = intArg("--idle-scrapes", 30);
    QStringList exporterArgs;
    for (qsizetype i = args.indexOf(QStringLiteral("--exporter-arg")); i >= 0 && i + 1 < args.size();
         i = args.indexOf(QStringLiteral("--exporter-arg"), i + 2))
        exporterArgs << args[i + 1];

    // This program holds thousands of sockets; the exporter gets a user
    // service's limit.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t ownSoft = files.rlim_cur;
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    // The healthy fleet and the console.
    std::vector<std::unique_ptr<Simulator>> fleet;
    std::vector<std::string> healthy;
    for (int i = 0; i < healthyCount; ++i) {
        Simulator::Options o;
        o.seed = unsigned(300 + i);
        fleet.push_back(std::make_unique<Simulator>(o));
        if (!fleet.back()->start()) {
            std::fprintf(stderr, "bench_exporter_fleet: simulator %d did not start\n", i);
            return 1;
        }
        healthy.push_back(fleet.back()->nodeOrigin());
    }
    // The silent ones: half drop connection attempts, half accept and never answer.
    std::vector<std::unique_ptr<BlackHole>> holes;
    std::vector<std::unique_ptr<Simulator>> hanging;
    std::vector<std::string> silent;
    for (int i = 0; i < silentCount; ++i) {
        if (i % 2 == 0) {
            holes.push_back(std::make_unique<BlackHole>());
            if (!holes.back()->port() || !holes.back()->drops(300)) {
                std::fprintf(stderr, "bench_exporter_fleet: a silent host still takes connections\n");
                return 1;
            }
            silent.push_back(holes.back()->origin());
        } else {
            Simulator::Options o;
            o.seed = unsigned(900 + i);
            hanging.push_back(std::make_unique<Simulator>(o));
            hanging.back()->setFault("*", Fault{0, FaultKind::Hang});
            if (!hanging.back()->start())
                return 1;
            silent.push_back(hanging.back()->nodeOrigin());
        }
    }

    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("ovrin"));
    {
        QSaveFile env(home.filePath(QStringLiteral("ovrin/env.json")));
        const QByteArray bytes =
            QStringLiteral(
                R"({"console_api":{"target":"%1","path":"/public/api/"},"local_api":{"target":"%2","path":"/api/v1/power/"},"chain_api":{"target":"","path":""}})")
                .arg(QString::fromStdString(fleet[0]->consoleOrigin()), QString::fromStdString(healthy[0]))
                .toUtf8();
        // Without the file ovrinctl would reach the built-in preset's addresses.
        if (!env.open(QIODevice::WriteOnly) || env.write(bytes) != bytes.size() || !env.commit()) {
            std::fprintf(stderr, "bench_exporter_fleet: cannot write the environment file\n");
            return 1;
        }
    }
    QProcess exporter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    exporter.setProcessEnvironment(env);
    const rlim_t childSoft = std::min<rlim_t>(1024, ownSoft);
    exporter.setChildProcessModifier([childSoft] {
        rlimit l{};
        ::getrlimit(RLIMIT_NOFILE, &l);
        l.rlim_cur = childSoft;
        ::setrlimit(RLIMIT_NOFILE, &l);
    });
    exporter.setReadChannel(QProcess::StandardError);
    exporter.start(QStringLiteral(OVRINCTL_EXE), QStringList{QStringLiteral("serve-metrics"),
                                                             QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}
                                                     + exporterArgs);
    int port = 0;
    QByteArray said;
    static const QRegularExpression announce(QStringLiteral(R"(serving metrics on http://127\.0\.0\.1:(\d+))"));
    while (port == 0 && exporter.waitForReadyRead(20000)) {
        said += exporter.readAllStandardError();
        if (const auto m = announce.match(QString::fromUtf8(said)); m.hasMatch())
            port = m.captured(1).toInt();
    }
    if (!port) {
        std::fprintf(stderr, "bench_exporter_fleet: the exporter did not start\n");
        return 1;
    }

    long failures = 0;
    // A round to warm up, then rounds of the fleet alone and with the silent
    // nodes, taking turns so that a change in the machine's load falls on both.
    scrapeFleet(port, healthy, {}, intervalMs, timeoutSecs, 1);
    Result alone, mixed;
    auto add = [](Result &to, const Result &from) {
        to.healthyMs.insert(to.healthyMs.end(), from.healthyMs.begin(), from.healthyMs.end());
        to.healthyFailed += from.healthyFailed;
        to.silentLate += from.silentLate;
        to.silentWrong += from.silentWrong;
        to.scrapes += from.scrapes;
    };
    std::atomic<int> peakThreads{0};
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching.load()) {
            peakThreads = std::max(peakThreads.load(), threadsOf(exporter.processId()));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (int round = 0; round < rounds; ++round) {
        add(alone, scrapeFleet(port, healthy, {}, intervalMs, timeoutSecs, 1));
        add(mixed, scrapeFleet(port, healthy, silent, intervalMs, timeoutSecs, 1));
    }
    watching = false;
    watcher.join();
    const double aloneP95 = percentile(alone.healthyMs, 0.95);
    const double mixedP95 = percentile(mixed.healthyMs, 0.95);
    std::printf("exporter_fleet_%d_healthy_p50: %.2f ms\nexporter_fleet_%d_healthy_p95: %.2f ms\n", healthyCount,
                percentile(alone.healthyMs, 0.5), healthyCount, aloneP95);
    std::printf("exporter_fleet_with_%d_silent_healthy_p50: %.2f ms\nexporter_fleet_with_%d_silent_healthy_p95: %.2f "
                "ms\n",
                silentCount, percentile(mixed.healthyMs, 0.5), silentCount, mixedP95);
    std::printf("exporter_fleet_silent_p95_ratio: %.2f (goal <= 1.2)\n", aloneP95 > 0 ? mixedP95 / aloneP95 : 0.0);
    std::printf("exporter_fleet_healthy_failed: %ld (of %zu)\n", alone.healthyFailed, alone.healthyMs.size());
    std::printf("exporter_fleet_silent_healthy_failed: %ld (of %zu)\n", mixed.healthyFailed, mixed.healthyMs.size());
    std::printf("exporter_fleet_silent_late: %ld\nexporter_fleet_silent_not_down: %ld\n", mixed.silentLate,
                mixed.silentWrong);
    std::printf("exporter_fleet_silent_peak_threads: %d\n", peakThreads.load());
    failures += alone.healthyFailed + mixed.healthyFailed + mixed.silentLate + mixed.silentWrong;

    // Idle sockets: opened and left, then real scrapes on new connections.
    std::vector<int> idle;
    for (int i = 0; i < idleSockets; ++i) {
        const int fd = tcpSocket();
        if (fd < 0)
            break;
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        sockaddr_in to = loopback(port);
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
        idle.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long idleFailed = 0;
    std::vector<double> idleMs;
    const std::string path = "/probe?target=" + httplib::detail::encode_query_param(healthy[1]);
    for (int i = 0; i < idleScrapes; ++i) {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(int(timeoutSecs), 0);
        c.set_read_timeout(int(timeoutSecs), 0);
        const auto t0 = Clock::now();
        auto r = c.Get(path.c_str(), {{"X-Prometheus-Scrape-Timeout-Seconds", std::to_string(timeoutSecs)}});
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        idleMs.push_back(ms);
        if (!r || r->status != 200 || r->body.find("\novrin_up 1\n") == std::string::npos || ms > timeoutSecs * 1000)
            ++idleFailed;
    }
    for (int fd : idle)
        ::close(fd);
    std::printf("exporter_idle_sockets: %zu\nexporter_idle_sockets_scrape_p95: %.2f ms\n"
                "exporter_idle_sockets_failed_scrapes: %ld (of %d)\n",
                idle.size(), percentile(idleMs, 0.95), idleFailed, idleScrapes);
    failures += idleFailed;

    exporter.terminate();
    exporter.waitForFinished(10000);
    std::printf("exporter_fleet_failures: %ld\n", failures);
    return failures == 0 ? 0 : 1;
}
