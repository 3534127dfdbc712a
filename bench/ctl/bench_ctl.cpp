// bench_ctl: ovrinctl as people and Prometheus wait for it, all on loopback.
//
//  - `ovrinctl status --json` from exec to exit, against the simulator, as a
//    ratio to one `curl` fetching the same seven replies one after another
//    (goal <= 1.5);
//  - exporter scrape latency p50/p95 for one target, and for 50 targets
//    probed at once;
//  - the exporter's RSS after warm-up and 8,000 scrapes later, at 10,000
//    scrapes or more (goal: no growth; bench/check-counts bounds the growth),
//    and at further counts given with --rss-at (for instance 10000,20000,40000)
//    to tell a leak, which keeps growing, from an allocator that settles;
//    --exporter-env NAME=VALUE (repeatable) starts the exporter with that
//    variable set, for instance GLIBC_TUNABLES to compare allocator settings.
//    --rss-seconds bounds the time the scrape-after-scrape run may take.
//
// Correctness counts (failed runs, scrapes without ovrin_up 1) must be 0, or
// the program exits 1.

#include "benchstats.h"
#include "simulator.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using ovrin::bench::percentile;
using ovrin::sim::Simulator;

namespace {

QProcessEnvironment envFor(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

// Wall time of one program run from exec to exit, in ms; -1 when it failed.
double timedRun(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    p.readAllStandardOutput();
    return ms;
}

// A field of /proc/PID/status in KiB ("VmRSS", "RssAnon"), -1 when unknown.
long statusKiB(qint64 pid, const QByteArray &field = "VmRSS") { return ovrin::bench::procStatusField(pid, field); }

long rssKiB(qint64 pid) { return statusKiB(pid); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto intArg = [&](const char *name, int fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const int runs = intArg("--runs", 30);
    int scrapes = intArg("--scrapes", 10000);
    // Scrape counts at which the exporter's RSS is reported as well.
    std::vector<int> rssAt;
    if (const qsizetype i = args.indexOf(QStringLiteral("--rss-at")); i >= 0 && i + 1 < args.size()) {
        for (const QString &n : args[i + 1].split(u',', Qt::SkipEmptyParts))
            if (n.toInt() > 0)
                rssAt.push_back(n.toInt());
    }
    std::sort(rssAt.begin(), rssAt.end());
    if (!rssAt.empty())
        scrapes = std::max(scrapes, rssAt.back());
    const int rssSeconds = intArg("--rss-seconds", 900);
    QStringList exporterEnv;
    for (qsizetype i = args.indexOf(QStringLiteral("--exporter-env")); i >= 0 && i + 1 < args.size();
         i = args.indexOf(QStringLiteral("--exporter-env"), i + 2))
        exporterEnv << args[i + 1];
    const int fleetRounds = intArg("--fleet-rounds", 20);
    const QString ctl = QStringLiteral(OVRINCTL_EXE);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    long failures = 0;

    QTemporaryDir home;
    Simulator sim;
    if (!sim.start() || curl.isEmpty()) {
        std::fprintf(stderr, "bench_ctl: no simulator or no curl\n");
        return 1;
    }
    const QString node = QString::fromStdString(sim.nodeOrigin());
    const QString console = QString::fromStdString(sim.consoleOrigin());
    QDir(home.path()).mkpath(QStringLiteral("ovrin"));
    {
        QSaveFile env(home.filePath(QStringLiteral("ovrin/env.json")));
        const QByteArray bytes =
            QStringLiteral(
                R"({"console_api":{"target":"%1","path":"/public/api/"},"local_api":{"target":"%2","path":"/api/v1/power/"},"chain_api":{"target":"","path":""}})")
                .arg(console, node)
                .toUtf8();
        // Without the file ovrinctl would reach the built-in preset's addresses.
        if (!env.open(QIODevice::WriteOnly) || env.write(bytes) != bytes.size() || !env.commit()) {
            std::fprintf(stderr, "bench_ctl: cannot write the environment file\n");
            return 1;
        }
    }
    const QProcessEnvironment env = envFor(home.path());

    // ---- status --json against curl fetching the same seven replies ----
    const QString base = node + QStringLiteral("/api/v1/power/");
    const QString account = QString::fromStdString(sim.currentAccount());
    QStringList curlArgs{QStringLiteral("-sf"), QStringLiteral("-o"), QStringLiteral("/dev/null")};
    for (const char *op : {"get/running/state", "get/running/tp", "get/recv/status", "list/gpu/info",
                           "get/hardware/info", "get/current/benefit"})
        curlArgs << base + QLatin1String(op) << QStringLiteral("-o") << QStringLiteral("/dev/null");
    curlArgs.removeLast();
    curlArgs.removeLast();
    curlArgs << QStringLiteral("--next") << QStringLiteral("-sf") << QStringLiteral("-o") << QStringLiteral("/dev/null")
             << QStringLiteral("-H") << QStringLiteral("Content-Type: application/json") << QStringLiteral("-d")
             << QStringLiteral(R"({"profit_acc":"%1"})").arg(account)
             << console + QStringLiteral("/public/api/client/totalreward");
    std::vector<double> ctlMs, curlMs;
    timedRun(ctl, {QStringLiteral("status"), QStringLiteral("--json")}, env); // warm the page cache
    timedRun(curl, curlArgs, env);
    for (int i = 0; i < runs; ++i) {
        const double a = timedRun(ctl, {QStringLiteral("status"), QStringLiteral("--json")}, env);
        const double b = timedRun(curl, curlArgs, env);
        if (a < 0 || b < 0)
            ++failures;
        else {
            ctlMs.push_back(a);
            curlMs.push_back(b);
        }
    }
    const double ctlMedian = ovrin::bench::median(ctlMs);
    const double curlMedian = ovrin::bench::median(curlMs);
    std::printf("ctl_status_ms: %.2f ms\ncurl_seven_replies_ms: %.2f ms\nctl_status_ratio: %.2f (goal <= 1.5)\n",
                ctlMedian, curlMedian, curlMedian > 0 ? ctlMedian / curlMedian : 0.0);

    // ---- the exporter ----
    QProcess exporter;
    QProcessEnvironment exporterEnvironment = env;
    for (const QString &assignment : exporterEnv) {
        const qsizetype eq = assignment.indexOf(u'=');
        if (eq > 0)
            exporterEnvironment.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    exporter.setProcessEnvironment(exporterEnvironment);
    exporter.setReadChannel(QProcess::StandardError);
    exporter.start(ctl, {QStringLiteral("serve-metrics"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    QElapsedTimer exporterAge;
    exporterAge.start();
    int port = 0;
    QByteArray said;
    static const QRegularExpression announce(QStringLiteral(R"(serving metrics on http://127\.0\.0\.1:(\d+))"));
    while (port == 0 && exporter.waitForReadyRead(20000)) {
        said += exporter.readAllStandardError();
        if (const auto m = announce.match(QString::fromUtf8(said)); m.hasMatch())
            port = m.captured(1).toInt();
    }
    if (!port) {
        std::fprintf(stderr, "bench_ctl: the exporter did not start\n");
        return 1;
    }
    const std::string probePath = "/probe?target=" + httplib::detail::encode_query_param(sim.nodeOrigin());
    auto scrape = [&](httplib::Client &c, const std::string &path) {
        httplib::Headers h{{"X-Prometheus-Scrape-Timeout-Seconds", "10"}};
        const auto t0 = std::chrono::steady_clock::now();
        auto r = c.Get(path.c_str(), h);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const bool up = r && r->status == 200 && r->body.find("\novrin_up 1\n") != std::string::npos;
        return std::pair{ms, up};
    };

    // One target, scrape after scrape; RSS after warm-up, after 10,000
    // scrapes (or all of them when fewer), at each --rss-at count and at the
    // end. The run stops early, and says so, past --rss-seconds. Warm-up is
    // the first 2,000 scrapes: the relay's network managers, their threads
    // and the allocator's arenas have reached their working size by then.
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    std::vector<double> one;
    long rssWarm = 0, anonWarm = 0, rssGoal = 0, anonGoal = 0;
    //
    // In a full run warm-up also lasts until the exporter is 35 s old: the
    // shell's worker that read the env file at start-up ends after 30 s idle,
    // and the first thread to end pages in the C library's thread-exit code,
    // once (64 KiB of a shared file mapping). The growth is then measured
    // over the 8,000 scrapes after warm-up, to 10,000 scrapes at least. A
    // machine that makes every scrape asked for before then goes on scraping
    // until warm-up has ended (--rss-seconds still bounds the run).
    const int warmup = std::max(1, std::min(2000, scrapes / 5));
    const qint64 warmupMs = scrapes >= 10000 ? 35000 : 0;
    int warmDone = 0; // scrapes when warm-up ended
    int goalAt = std::min(10000, scrapes);
    int goalDone = 0;
    QElapsedTimer runClock;
    runClock.start();
    int done = 0;
    size_t nextMark = 0;
    for (; done < std::max(scrapes, goalAt) || !warmDone; ++done) {
        if (runClock.elapsed() > qint64(rssSeconds) * 1000) {
            std::printf("# exporter RSS run stopped after %d scrapes (--rss-seconds %d)\n", done, rssSeconds);
            break;
        }
        const auto [ms, up] = scrape(client, probePath);
        if (!up)
            ++failures;
        if (warmDone)
            one.push_back(ms);
        if (!warmDone && done + 1 >= warmup && exporterAge.elapsed() >= warmupMs) {
            warmDone = done + 1;
            if (warmupMs > 0)
                goalAt = std::max(goalAt, warmDone + 8000);
            rssWarm = rssKiB(exporter.processId());
            anonWarm = statusKiB(exporter.processId(), "RssAnon");
        }
        if (done + 1 == goalAt) {
            rssGoal = rssKiB(exporter.processId());
            anonGoal = statusKiB(exporter.processId(), "RssAnon");
            goalDone = done + 1;
        }
        if (nextMark < rssAt.size() && done + 1 == rssAt[nextMark]) {
            std::printf("exporter_rss_at_%d_scrapes: %.1f MiB (anonymous %.1f MiB)\n", done + 1,
                        rssKiB(exporter.processId()) / 1024.0, statusKiB(exporter.processId(), "RssAnon") / 1024.0);
            std::fflush(stdout);
            ++nextMark;
        }
    }
    const long rssEnd = rssKiB(exporter.processId());
    if (goalDone == 0) { // stopped early: the growth up to where it stopped
        rssGoal = rssEnd;
        anonGoal = statusKiB(exporter.processId(), "RssAnon");
        goalDone = done;
    }
    std::printf("scrape_one_target_p50: %.2f ms\nscrape_one_target_p95: %.2f ms\n", percentile(one, 0.5),
                percentile(one, 0.95));
    // The goal is no growth after warm-up. The bound (bench/check-counts)
    // leaves room for what the network threads' arenas still settle after
    // warm-up, a few KiB each, and is crossed by a leak of 20 bytes a scrape.
    std::printf("exporter_rss_after_warmup: %.1f MiB (%d scrapes)\nexporter_rss_after_%d_scrapes: %.1f MiB\n"
                "exporter_rss_growth_after_warmup: %ld KiB (bound 128 KiB; scrapes %d to %d; anonymous %+ld KiB)\n",
                rssWarm / 1024.0, warmDone, goalDone, rssGoal / 1024.0, rssGoal - rssWarm, warmDone, goalDone,
                anonGoal - anonWarm);
    if (done != goalDone)
        std::printf("exporter_rss_after_%d_scrapes: %.1f MiB\n", done, rssEnd / 1024.0);

    // 50 targets at once: 50 simulated nodes, one scraper each, round after round.
    constexpr int kFleet = 50;
    std::vector<std::unique_ptr<Simulator>> fleet;
    for (int i = 0; i < kFleet; ++i) {
        Simulator::Options o;
        o.seed = unsigned(200 + i);
        o.threads = 16;
        fleet.push_back(std::make_unique<Simulator>(o));
        if (!fleet.back()->start()) {
            std::fprintf(stderr, "bench_ctl: simulator %d did not start\n", i);
            return 1;
        }
    }
    std::vector<double> fleetMs;
    std::atomic<long> fleetDown{0};
    std::mutex lock;
    for (int round = 0; round < fleetRounds; ++round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < kFleet; ++i) {
            threads.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", port);
                const auto [ms, up] = scrape(
                    c, "/probe?target=" + httplib::detail::encode_query_param(fleet[size_t(i)]->nodeOrigin()));
                if (!up)
                    ++fleetDown;
                std::lock_guard g(lock);
                fleetMs.push_back(ms);
            });
        }
        for (auto &t : threads)
            t.join();
    }
    failures += fleetDown;
    std::printf("scrape_50_targets_at_once_p50: %.2f ms\nscrape_50_targets_at_once_p95: %.2f ms\n",
                percentile(fleetMs, 0.5), percentile(fleetMs, 0.95));

    exporter.terminate();
    exporter.waitForFinished(10000);
    std::printf("ctl_failures: %ld\n", failures);
    return failures == 0 ? 0 : 1;
}
