// The revenue lookup for 100 profit accounts against the in-process loopback
// simulator, every `client/TotalReward` reply delayed by 200 ms. The lookups
// go out a bounded number at a time (the setting, 32 by default), each good
// reply letting the next one go, so the map should be applied about
// ceil(100 / 32) = 4 reply delays after the start; one after another it would
// take 100 delays.
//
// Prints:
//   revenue_lookup_100_sent_ms: <median time until the simulator has received all 100 lookups> ms
//   revenue_lookup_100_ms: <median time from the start to the applied map> ms
//   revenue_lookup_100_ratio: <that time divided by one reply's delay>
//   revenue_lookup_100_waves: <ceil(100 / lookups in flight)>, the least the ratio can be

#include "revenuelookup.h"
#include "services.h"
#include "simulator.h"
#include "sizelimits.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QLoggingCategory>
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
    ovrin::test::TempHome home;
    if (!home.writeEnv(ovrin::test::envJson(QString::fromStdString(simulator.nodeOrigin()),
                                            QString::fromStdString(simulator.consoleOrigin())))) {
        std::fprintf(stderr, "bench_revenue_lookup: cannot write the environment file\n");
        return 1;
    }
    ovrin::test::TestServices services;
    if (!services.start()) {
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
        lookup.setConsole(&services->console());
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
    const int inFlight = ovrin::limits().maxLookupsInFlight;
    std::printf("revenue_lookup_100_waves: %d\n", (kAccounts + inFlight - 1) / inFlight);
    return 0;
}
