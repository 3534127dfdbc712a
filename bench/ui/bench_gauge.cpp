// Six gauge tiles laid out as on the Work Item screen, in a 1600x900 window on
// the software scene graph. Measures the time to produce each frame while all
// six sweep together, then the CPU the process uses while nothing changes.
//
//   bench_gauge [--idle-seconds N] [--sweeps N] [--screenshot file.png]

#include "gaugering.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>


namespace {

// The middle panel of the Work Item screen: the frame's inset, the side menu
// and the screen's inset put the three columns at 12.51vw; the gauge grid is a
// grid of thirds inside a panel inset 1.45vw.
const char kScene[] = R"(
import QtQuick
import App.Widgets
import App.Kit

Window {
    id: root
    width: 1600
    height: 900
    visible: true
    color: "#201F1D"

    readonly property real vw: width / 100
    property int replayKey: 0
    readonly property real columnWidth: (83.61 * vw - 48) / 3

    Rectangle {
        x: 12.51 * root.vw + root.columnWidth + 24
        y: 1.94 * root.vw + 4.03 * root.vw
        width: root.columnWidth
        height: 42.58 * root.vw
        radius: 0.81 * root.vw
        color: "#343332"

        Grid {
            x: 1.45 * root.vw
            y: 14 * root.vw
            columns: 3
            Repeater {
                model: [
                    { value: 65, color: "#ED944E", unit: "℃", c1: "GPU", c2: "TEMPERATURE" },
                    { value: 40, color: "#00ABAB", unit: "%", c1: "GPU", c2: "OCCUPANCY" },
                    { value: 250, color: "#D83639", unit: "W", c1: "GPU", c2: "CONSUMPTION" },
                    { value: 12.5, color: "#D83639", unit: "%", c1: "CPU", c2: "OCCUPANCY" },
                    { value: 48, color: "#ED944E", unit: "%", c1: "RAM", c2: "OCCUPANCY" },
                    { value: 73, color: "#00ABAB", unit: "%", c1: "HARD DISK", c2: "CONSUMPTION" }
                ]
                Item {
                    width: (root.columnWidth - 2 * 1.45 * root.vw) / 3
                    height: tile.height + 1.6 * root.vw
                    GaugeTile {
                        id: tile
                        vw: root.vw
                        width: Math.min(implicitWidth, parent.width)
                        height: implicitHeight
                        value: modelData.value
                        color: modelData.color
                        unit: modelData.unit
                        caption1: modelData.c1
                        caption2: modelData.c2
                        replayKey: root.replayKey
                    }
                }
            }
        }
    }
}
)";

// CPU time summed over the process's threads, so work on a render thread counts too. One reading
// means little; main subtracts two.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Walks the visual tree depth first, a parent before its children. It follows childItems() and not
// QObject children, because the Repeater's delegates hang under the Grid as visual children. The
// pointers stay owned by the scene, so `out` must not be used once the engine is gone.
void collectGauges(QQuickItem *item, std::vector<ovrin::GaugeRing *> &out)
{
    if (auto *gauge = qobject_cast<ovrin::GaugeRing *>(item))
        out.push_back(gauge);
    for (QQuickItem *child : item->childItems())
        collectGauges(child, out);
}

bool anyRunning(const std::vector<ovrin::GaugeRing *> &gauges)
{
    return std::any_of(gauges.begin(), gauges.end(), [](auto *g) { return g->running(); });
}

// Runs the event loop until no gauge sweeps any more (or a generous limit).
bool waitUntilIdle(const std::vector<ovrin::GaugeRing *> &gauges)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (auto *g : gauges) {
        // `loop` is the context object, so these connections end with it when the function
        // returns. Repeated calls therefore leave no handlers behind that refer to a dead loop.
        QObject::connect(g, &ovrin::GaugeRing::runningChanged, &loop, [&] {
            if (!anyRunning(gauges))
                loop.quit();
        });
    }
    // Checked after connecting and before exec(): with every gauge already still, no
    // runningChanged would come and the loop would sit out the full 10 s.
    if (!anyRunning(gauges))
        return true;
    limit.start(10000);
    loop.exec();
    // The loop ends on the last gauge or on the limit; asking again tells the two apart.
    return !anyRunning(gauges);
}

// Waits with the event loop running, so that animations, timers and repaints go on; a plain sleep
// would hold them up.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Nearest-rank percentile, with `p` from 0 to 100; the result is a measured sample, never an
// interpolation. With 10 samples, p = 95 gives rank ceil(9.5) = 10, the largest, and p = 50 gives
// rank 5, at index 4.
double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(samples.size())));
    // Rank 0, from p = 0, is raised to 1, since subtracting 1 from an unsigned 0 would wrap round.
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

} // namespace

int main(int argc, char *argv[])
{
    // Both variables have to be in place before QGuiApplication is constructed, which picks the
    // platform plugin. A value the caller has set is kept; an empty one counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption idleOption("idle-seconds", "Idle time measured after the sweeps.", "N", "60");
    const QCommandLineOption sweepsOption("sweeps", "Number of sweeps measured.", "N", "5");
    const QCommandLineOption shotOption("screenshot", "Save the window after the sweeps.", "file");
    parser.addOptions({idleOption, sweepsOption, shotOption});
    parser.process(app);
    // Text that is no number converts to 0, which gives no idle time here and one sweep below.
    const double idleSeconds = std::max(0.0, parser.value(idleOption).toDouble());
    const int sweeps = std::max(1, parser.value(sweepsOption).toInt());

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral(OVRIN_QML_IMPORT_DIR));
    engine.loadData(QByteArray(kScene), QUrl(QStringLiteral("file:///bench/GaugeScene.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "the gauge scene did not load\n");
        return 1;
    }

    std::vector<ovrin::GaugeRing *> gauges;
    collectGauges(window->contentItem(), gauges);
    // One gauge for each entry of the scene's model; a change to that list needs a change here.
    if (gauges.size() != 6) {
        std::fprintf(stderr, "expected 6 gauges, found %zu\n", gauges.size());
        return 1;
    }

    // Frame time: from the end of the animation step to the swapped frame
    // (sync, painting the gauges, rendering).
    QElapsedTimer clock;
    clock.start();
    // Nanoseconds on `clock`, or -1 while no frame is open.
    qint64 frameStart = -1;
    bool measuring = false;
    std::vector<double> frameMs;
    int frames = 0;
    // Direct slots run inside the signal's emission, so the clock is read at that moment. A step
    // ending at 5,000,000 ns and swapped at 7,500,000 ns makes a sample of 2.5 ms.
    QObject::connect(
        window, &QQuickWindow::afterAnimating, window, [&] { frameStart = clock.nsecsElapsed(); },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            // Counted whether measuring or not, as the idle figure is a difference of this
            // counter.
            ++frames;
            if (measuring && frameStart >= 0)
                frameMs.push_back(double(clock.nsecsElapsed() - frameStart) / 1e6);
            // Closes the frame, so a swap without an animation step before it is not timed from an
            // old start.
            frameStart = -1;
        },
        Qt::DirectConnection);

    // The first sweep runs as the scene starts; let it and the first frames pass.
    waitUntilIdle(gauges);
    spin(200);

    for (int i = 0; i < sweeps; ++i) {
        measuring = true;
        // The scene starts at key 0, so i + 1 differs from the previous key each time and the
        // binding passes a change on to all six tiles. waitUntilIdle returns at once when nothing
        // runs, so the gauges must report running by the time this call returns.
        window->setProperty("replayKey", i + 1);
        if (!waitUntilIdle(gauges)) {
            std::fprintf(stderr, "gauges still sweeping after 10 s\n");
            return 1;
        }
        spin(50); // the frame that draws the final state
        measuring = false;
    }
    // Grabbing renders the scene, so it comes after the last measured sweep and before the idle
    // readings, and the pause below lets its after-effects pass.
    if (parser.isSet(shotOption))
        window->grabWindow().save(parser.value(shotOption));
    spin(300);

    const int framesBeforeIdle = frames;
    QElapsedTimer wall;
    const double cpuStart = processCpuSeconds();
    wall.start();
    spin(int(idleSeconds * 1000));
    const double cpuUsed = processCpuSeconds() - cpuStart;
    const double wallUsed = double(wall.nsecsElapsed()) / 1e9;
    const int idleFrames = frames - framesBeforeIdle;

    std::printf("gauge_frame_p50: %.3f ms\n", percentile(frameMs, 50));
    std::printf("gauge_frame_p95: %.3f ms\n", percentile(frameMs, 95));
    std::printf("gauge_frames: %zu frames\n", frameMs.size());
    // A share of one core: 0.3 s of CPU over 60 s prints 0.500, and several busy threads could
    // exceed 100. A wall time of 1 ms or less, as with --idle-seconds 0, prints 0 rather than a
    // ratio of tiny numbers.
    std::printf("gauge_idle_cpu: %.3f %%\n", wallUsed > 0.001 ? 100.0 * cpuUsed / wallUsed : 0.0);
    std::printf("gauge_idle_frames: %d frames\n", idleFrames);
    return 0;
}
