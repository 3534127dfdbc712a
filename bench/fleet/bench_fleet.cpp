// bench_fleet: one `ovrinctl serve-metrics` exporter against a fleet of
// simulated nodes (1000 by default), every node probed through /probe once an
// interval (15 s by default) as Prometheus would: the targets spread evenly
// over the interval, each scrape with Prometheus' time-out header. All on
// loopback; the simulated nodes run in this process, the exporter in its own.
//
//   bench_fleet [--nodes N] [--interval SECONDS] [--rounds R] [--latency-ms MS] [--drivers D]
//
// Prints `name: value unit` lines: failed scrapes and scrapes that saw the
// node down (both must be 0); one node's reply as the exporter gives it (one
// probe with the fleet idle, the baseline of the same run) and as the node
// gives it (one call, asked directly); the p50/p95 scrape duration and the
// p95's goal, 1.2 x one node's reply + 10 ms, with their ratio; the
// exporter's CPU (percent of one core) and peak RSS, also per 100 nodes.
// Exits 1 when a scrape failed.
//
// A probe asks the node's operations at once, then the console for the
// accounts the node named: two turns of the services' latency.

#include "benchstats.h"
#include "simulator.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using ovrin::sim::Fault;
using ovrin::sim::FaultKind;
using ovrin::sim::Simulator;
using Clock = std::chrono::steady_clock;

namespace {

int intArg(const QStringList &args, const char *name, int fallback, int lo, int hi)
{
    const int i = args.indexOf(QLatin1String(name));
    if (i < 0)
        return fallback;
    bool ok = false;
    const int v = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
    if (!ok || v < lo || v > hi) {
        std::fprintf(stderr, "bench_fleet: %s wants a number from %d to %d\n", name, lo, hi);
        std::exit(2);
    }
    return v;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * double(v.size())) - 1));
    return v[i];
}

// utime + stime of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status in KiB ("VmHWM", "VmRSS").
long statusKiB(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int nodes = intArg(args, "--nodes", 1000, 1, 4096);
    const int interval = intArg(args, "--interval", 15, 1, 600);
    const int rounds = intArg(args, "--rounds", 4, 1, 100);
    const int latencyMs = intArg(args, "--latency-ms", 5, 0, 5000);
    const int drivers = intArg(args, "--drivers", 32, 1, 512);

    // The fleet, each node answering after `latencyMs`; the console of the
    // first one serves the reward figures of all.
    std::vector<std::unique_ptr<Simulator>> fleet;
    for (int i = 0; i < nodes; ++i) {
        Simulator::Options o;
        o.seed = unsigned(1000 + i);
        auto sim = std::make_unique<Simulator>(o);
        if (latencyMs > 0)
            sim->setFault("*", Fault{latencyMs, FaultKind::None});
        if (!sim->start()) {
            std::fprintf(stderr, "bench_fleet: simulated node %d did not start\n", i);
            return 1;
        }
        fleet.push_back(std::move(sim));
    }

    // The exporter, in a HOME of its own whose env file points at loopback.
    QTemporaryDir home;
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("ovrin"))) {
        std::fprintf(stderr, "bench_fleet: no temporary HOME\n");
        return 1;
    }
    {
        QFile env(home.filePath(QStringLiteral("ovrin/env.json")));
        const QByteArray text = QStringLiteral(R"({"console_api":{"target":"%1","path":"/public/api/"},)"
                                               R"("local_api":{"target":"%2","path":"/api/v1/power/"},)"
                                               R"("chain_api":{"target":"","path":""}})")
                                    .arg(QString::fromStdString(fleet[0]->consoleOrigin()),
                                         QString::fromStdString(fleet[0]->nodeOrigin()))
                                    .toUtf8();
        if (!env.open(QIODevice::WriteOnly) || env.write(text) != text.size()) {
            std::fprintf(stderr, "bench_fleet: cannot write the env file\n");
            return 1;
        }
    }
    QProcess exporter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    exporter.setProcessEnvironment(env);
    exporter.setReadChannel(QProcess::StandardError);
    exporter.start(QStringLiteral(OVRINCTL_EXE),
                   {QStringLiteral("serve-metrics"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    int port = 0;
    {
        static const QRegularExpression announce(QStringLiteral(R"(serving metrics on http://127\.0\.0\.1:(\d+))"));
        QByteArray err;
        while (port == 0 && exporter.state() != QProcess::NotRunning && exporter.waitForReadyRead(20000)) {
            err += exporter.readAllStandardError();
            if (const auto m = announce.match(QString::fromUtf8(err)); m.hasMatch())
                port = m.captured(1).toInt();
        }
    }
    if (port == 0) {
        std::fprintf(stderr, "bench_fleet: the exporter did not start\n");
        return 1;
    }
    const qint64 pid = exporter.processId();

    auto probePath = [&](int i) {
        return "/probe?target=" + httplib::detail::encode_query_param(fleet[size_t(i)]->nodeOrigin());
    };
    const httplib::Headers headers{{"X-Prometheus-Scrape-Timeout-Seconds", "10"}};
    // One scrape: its duration in ms, whether it came back whole, whether the node was up.
    struct Scrape
    {
        double ms = 0;
        bool ok = false;
        bool up = false;
    };
    auto scrape = [&](httplib::Client &c, int i) {
        const auto t0 = Clock::now();
        auto r = c.Get(probePath(i).c_str(), headers);
        Scrape s;
        s.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        s.ok = r && r->status == 200;
        s.up = s.ok && r->body.find("\novrin_up 1\n") != std::string::npos;
        return s;
    };

    // One node's reply latency, asked directly, and one probe with the fleet idle.
    std::vector<double> replyMs;
    {
        httplib::Client node("127.0.0.1", fleet[0]->nodePort());
        node.set_keep_alive(true);
        for (int i = 0; i < 30; ++i) {
            const auto t0 = Clock::now();
            auto r = node.Get("/api/v1/power/get/running/state");
            if (i >= 5 && r && r->status == 200)
                replyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    std::vector<double> aloneMs;
    {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        c.set_read_timeout(30, 0);
        for (int i = 0; i < 30; ++i) {
            const Scrape s = scrape(c, 0);
            if (i >= 5 && s.up)
                aloneMs.push_back(s.ms);
        }
    }
    const double reply = ovrin::bench::median(replyMs);
    const double alone = ovrin::bench::median(aloneMs);

    // The fleet run: target i is due at offset i * interval / nodes in each round.
    struct Due
    {
        Clock::time_point at;
        int target;
    };
    std::vector<Due> schedule;
    const auto begin = Clock::now() + std::chrono::milliseconds(200);
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(interval));
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < nodes; ++i)
            schedule.push_back({begin + r * period + period * i / nodes, i});
    std::sort(schedule.begin(), schedule.end(), [](const Due &a, const Due &b) { return a.at < b.at; });

    std::atomic<size_t> next{0};
    std::atomic<long> failed{0}, down{0}, late{0};
    std::mutex lock;
    std::vector<double> fleetMs;
    fleetMs.reserve(schedule.size());
    const double cpu0 = cpuSeconds(pid);
    const auto wall0 = Clock::now();
    std::vector<std::thread> threads;
    for (int d = 0; d < drivers; ++d) {
        threads.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_read_timeout(15, 0);
            std::vector<double> mine;
            for (size_t k = next++; k < schedule.size(); k = next++) {
                std::this_thread::sleep_until(schedule[k].at); // the scrape's turn, as Prometheus keeps it
                if (Clock::now() - schedule[k].at > std::chrono::seconds(1))
                    ++late;
                const Scrape s = scrape(c, schedule[k].target);
                if (!s.ok)
                    ++failed;
                else if (!s.up)
                    ++down;
                mine.push_back(s.ms);
            }
            std::lock_guard g(lock);
            fleetMs.insert(fleetMs.end(), mine.begin(), mine.end());
        });
    }
    // The exporter's RSS at the end of each round: flat once the fleet is known.
    std::vector<long> roundKiB(size_t(rounds), 0);
    std::thread watch([&] {
        for (int r = 0; r < rounds; ++r) {
            std::this_thread::sleep_until(begin + (r + 1) * period);
            roundKiB[size_t(r)] = statusKiB(pid, "VmRSS:");
        }
    });
    for (auto &t : threads)
        t.join();
    watch.join();
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double cpu = cpuSeconds(pid) - cpu0;
    const long peakKiB = statusKiB(pid, "VmHWM:");

    exporter.terminate();
    if (!exporter.waitForFinished(10000))
        exporter.kill();
    for (auto &sim : fleet)
        sim->stop();

    const double p50 = percentile(fleetMs, 0.5);
    const double p95 = percentile(fleetMs, 0.95);
    const double goal = 1.2 * alone + 10;
    const double per100 = double(nodes) / 100.0;
    const double cpuPercent = 100.0 * cpu / wall;
    std::printf("fleet_nodes: %d nodes\n", nodes);
    std::printf("fleet_interval: %d s\n", interval);
    std::printf("fleet_scrapes: %zu scrapes\n", fleetMs.size());
    std::printf("fleet_failed_scrapes: %ld scrapes\n", failed.load());
    std::printf("fleet_scrapes_node_down: %ld scrapes\n", down.load());
    std::printf("fleet_scrapes_late: %ld scrapes (started over 1 s after their turn)\n", late.load());
    std::printf("fleet_node_call_ms: %.2f ms (one call of one node, asked directly; latency %d ms)\n", reply,
                latencyMs);
    std::printf("fleet_single_probe_ms: %.2f ms (one node through the exporter, the fleet idle)\n", alone);
    std::printf("fleet_scrape_p50_ms: %.2f ms\n", p50);
    std::printf("fleet_scrape_p95_ms: %.2f ms\n", p95);
    std::printf("fleet_scrape_p95_goal_ms: %.2f ms (1.2 x the single probe + 10 ms)\n", goal);
    std::printf("fleet_scrape_p95_goal_ratio: %.3f\n", p95 / goal);
    std::printf("fleet_exporter_cpu: %.1f %% of one core\n", cpuPercent);
    std::printf("fleet_exporter_cpu_per_100_nodes: %.2f %% of one core\n", cpuPercent / per100);
    std::printf("fleet_exporter_peak_rss: %.1f MiB\n", double(peakKiB) / 1024.0);
    std::printf("fleet_exporter_peak_rss_per_100_nodes: %.2f MiB\n", double(peakKiB) / 1024.0 / per100);
    for (int r = 0; r < rounds; ++r)
        std::printf("fleet_exporter_rss_after_round_%d: %.1f MiB\n", r + 1, double(roundKiB[size_t(r)]) / 1024.0);
    return failed == 0 && down == 0 ? 0 : 1;
}
