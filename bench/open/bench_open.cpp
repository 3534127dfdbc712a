// Time from opening a screen to all of its values shown, against the
// loopback simulator answering every request after a fixed latency.
//
//   bench_open [--latency MS] [--rounds N]
//
// Prints, per screen, the median time and its ratio to the latency that the
// screen cannot beat: one reply for Hardware Information (its requests all
// leave together), one reply plus the reward lookup that follows the current
// account for Work Item.

#include "hardwareinformationviewmodel.h"
#include "nodeservice.h"
#include "request.h"
#include "services.h"
#include "simulator.h"
#include "testsupport.h"
#include "workitemviewmodel.h"

#include "benchstats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace ovrin;

using ovrin::bench::median;

namespace {

// Milliseconds until `done` holds after `start`, or -1 after 10 s.
double timeUntil(const std::function<void()> &start, const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    start();
    if (!QTest::qWaitFor(done, 10000))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int latency = 50;
    int rounds = 15;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--latency") == 0)
            latency = std::atoi(argv[i + 1]);
        if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    }

    test::TempHome home;
    sim::Simulator sim;
    if (!sim.start()) {
        std::fprintf(stderr, "bench_open: the simulator did not start\n");
        return 1;
    }
    sim.setFault("*", {latency, sim::FaultKind::None});
    if (!home.writeEnv(
            test::envJson(QString::fromStdString(sim.nodeOrigin()), QString::fromStdString(sim.consoleOrigin())))) {
        std::fprintf(stderr, "bench_open: cannot write the environment file\n");
        return 1;
    }
    test::TestServices services;
    if (!services.start())
        return 1;
    QLoggingCategory::setFilterRules(QStringLiteral("ovrin.*=false"));

    std::vector<double> one, workItem, hardware;
    for (int r = 0; r < rounds; ++r) {
        QObject context;
        bool answered = false;
        one.push_back(
            timeUntil([&] { services->node().getRunningTp(&context, [&](Reply<double>) { answered = true; }); },
                      [&] { return answered; }));

        WorkItemViewModel work;
        work.setServices(services.get());
        workItem.push_back(timeUntil([&] { work.load(); },
                                     [&] {
                                         return work.rate() != QLatin1String("0") && !work.runningTime().isEmpty()
                                                && !work.location().isEmpty() && work.gpus()->count() > 0
                                                && work.cpuUsage().isValid() && !work.rewardTotal().isEmpty()
                                                && work.accounts().size() > 0 && !work.version().isEmpty();
                                     }));

        HardwareInformationViewModel hw;
        hw.setServices(services.get());
        hardware.push_back(
            timeUntil([&] { hw.load(); },
                      [&] { return !hw.nodeId().isEmpty() && !hw.cpuName().isEmpty() && hw.gpus()->count() > 0; }));
    }
    sim.stop();

    const double reply = median(one);
    std::printf("open_one_reply_ms: %.1f ms\n", reply);
    std::printf("open_workitem_ms: %.1f ms\n", median(workItem));
    std::printf("open_workitem_ratio: %.2f\n", median(workItem) / (2 * reply));
    std::printf("open_hardware_ms: %.1f ms\n", median(hardware));
    std::printf("open_hardware_ratio: %.2f\n", median(hardware) / reply);
    return 0;
}
