// The revenue lookup for 100 profit accounts against the in-process loopback
// simulator, every `client/TotalReward` reply delayed by 200 ms. The lookups
// go out together, so the map should be applied about one reply's delay after
// the start; run after run sent one after another it would take 100 delays.
//
// Prints:
//   revenue_lookup_100_sent_ms: <median time until the simulator has received all 100 lookups> ms
//   revenue_lookup_100_ms: <median time from the start to the applied map> ms
//   revenue_lookup_100_ratio: <that time divided by one reply's delay>   (goal <= 1.2)

#include "endpoints.h"
#include "revenuelookup.h"
#include "simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kAccounts = 100;
constexpr int kLatencyMs = 200;
constexpr int kRuns = 5;
constexpr int kRunLimitMs = 30000;

// Runs the event loop until `done` holds or `limitMs` has passed.
template <typename Predicate>
bool waitFor(Predicate done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The lookup's log lines are written as usual but not shown.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type >= QtWarningMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    ovrin::sim::Simulator::Options options;
    options.threads = kAccounts + 16; // every lookup in flight holds a thread
    ovrin::sim::Simulator simulator(options);
    if (!simulator.start()) {
        std::fprintf(stderr, "bench_revenue_lookup: the simulator did not start\n");
        return 1;
    }
    simulator.setFault("client/totalreward", {kLatencyMs, ovrin::sim::FaultKind::None});

    // A temporary home whose env.json points both services at the simulator.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("ovrin"));
    QFile env(home.filePath(QStringLiteral("ovrin/env.json")));
    if (!env.open(QIODevice::WriteOnly)
        || env.write(QStringLiteral(R"({"console_api":{"target":"%1","path":"/public/api/"},)"
                                    R"("local_api":{"target":"%2","path":"/api/v1/power/"},)"
                                    R"("chain_api":{"target":"","path":""}})")
                         .arg(QString::fromStdString(simulator.consoleOrigin()),
                              QString::fromStdString(simulator.nodeOrigin()))
                         .toUtf8())
               < 0) {
        std::fprintf(stderr, "bench_revenue_lookup: cannot write the environment file\n");
        return 1;
    }
    env.close();
    qputenv("HOME", QFile::encodeName(home.path()));
    ovrin::Endpoints &endpoints = ovrin::Endpoints::instance();
    endpoints.resetForTesting();
    endpoints.initEnv();
    if (!waitFor([&] { return endpoints.envReady(); }, 5000)) {
        std::fprintf(stderr, "bench_revenue_lookup: the environment file was not read\n");
        return 1;
    }

    QJsonArray accounts;
    for (int i = 0; i < kAccounts; ++i)
        accounts.append(QStringLiteral("0x%1").arg(i, 40, 16, QLatin1Char('a')));

    std::vector<double> times;
    std::vector<double> sentTimes;
    for (int run = 0; run <= kRuns; ++run) {
        simulator.clearRequests();
        ovrin::RevenueLookup lookup;
        lookup.setLogsEntry(true); // as the Dashboard does
        QEventLoop loop;
        bool applied = false;
        QObject::connect(&lookup, &ovrin::RevenueLookup::applied, &loop, [&](const ovrin::RewardMap &map) {
            applied = map.size() == kAccounts;
            loop.quit();
        });
        QObject::connect(&lookup, &ovrin::RevenueLookup::failed, &loop, &QEventLoop::quit);
        QTimer::singleShot(kRunLimitMs, &loop, &QEventLoop::quit);

        // Watches, beside the event loop, for the moment the simulator has every lookup.
        const auto start = std::chrono::steady_clock::now();
        std::atomic<bool> stop = false;
        std::atomic<double> sentMs = -1;
        std::thread watcher([&] {
            while (!stop && simulator.requestCount() < size_t(kAccounts))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (!stop)
                sentMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        });
        lookup.run(accounts);
        loop.exec();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        stop = true;
        watcher.join();
        if (!applied) {
            std::fprintf(stderr, "bench_revenue_lookup: run %d did not apply a full map\n", run);
            return 1;
        }
        if (run > 0) { // the first run warms up
            times.push_back(ms);
            sentTimes.push_back(sentMs);
        }
    }
    simulator.stop();

    std::sort(times.begin(), times.end());
    std::sort(sentTimes.begin(), sentTimes.end());
    const double median = times[times.size() / 2];
    std::printf("revenue_lookup_100_sent_ms: %.1f ms\n", sentTimes[sentTimes.size() / 2]);
    std::printf("revenue_lookup_100_ms: %.1f ms\n", median);
    std::printf("revenue_lookup_100_ratio: %.3f\n", median / kLatencyMs);
    return 0;
}
