// The client's own start-up, step for step as its main() does it (see
// firstframe.h for what it prints at the first frame). The window is
// 1600x900, not maximized, and no update check starts. After the first frame
// the program goes on and prints, each once, as it happens:
//   screen_frame_monotonic_ns: <CLOCK_MONOTONIC at the first frame that holds the Work Item screen>
//   screen_rss_mib: <VmHWM at that frame> MiB
//   screen_drawn_<texts|rectangles|pictures|painted|plain|items|text_chars>:
//       what the window draws then (drawnitems.h)
//   populated_frame_monotonic_ns: <CLOCK_MONOTONIC at the first frame in which every
//                                  value of the screen's first loading is shown>
//   populated_rss_mib: <VmHWM at that frame> MiB
// and ends at the frame that `--until` names. On the way it prints where the
// time goes, as CLOCK_MONOTONIC readings:
//   phase_<name>_monotonic_ns: when main() was entered (main), the application
//   object was made (app), the services were made (services), the start was
//   under way (start), the env file was read (env), the window was loaded
//   (load), shown with its page (show) and began rendering its first frame
//   (render)
//
//   bench_startup_client [--node ORIGIN --console ORIGIN] [--until screen|populated]
//                        [--env good|missing|unreadable|huge] [--floor-document FILE]
//   bench_startup_client --home DIR [--until screen|populated]
//
// With --floor-document it writes, at the screen frame, the floor's document
// (floordocument.h) to FILE and ends there: bench/startup/FloorWindow.qml is
// made that way.
//
// Before anything else, HOME and the XDG folders point at a fresh temporary
// folder whose ovrin/env.json sends both services to the given origins, which
// must be http://127.0.0.1:PORT (127.0.0.1:1, where nothing listens, without
// them): no request can leave the machine. `--env` other than good breaks
// that file (none; a folder in its place; 8 MiB, over the reading limit), so
// the client falls back to its built-in preset: the program then refuses to
// run unless it is in a network namespace of its own without any route
// (bench_startup runs it under `unshare --net`). The folder is removed when
// the process ends.
//
// With --home the caller has made that folder (homeprep.h), so that the
// program's time is the client's alone, and removes it; the program takes it
// as it is. Unless the network namespace has no route, its ovrin/env.json
// must send both services to http://127.0.0.1:PORT, or the program refuses
// to run.

#include "appconfig.h"
#include "appwindow.h"
#include "firstframe.h"
#include "floordocument.h"
#include "homeprep.h"
#include "services.h"
#include "shellservices.h"
#include "workitemviewmodel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkInterface>
#include <QQuickItem>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

enum class Until { Screen, Populated };
using ovrin::bench::EnvFile;

// True when no interface but a loopback one is up: nothing sent can leave.
bool networkIsolated()
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if ((flags & QNetworkInterface::IsUp) && !(flags & QNetworkInterface::IsLoopBack))
            return false;
    }
    return true;
}

// Every value that the screen's first loading sets has been set: the steps
// with a reply line have logged it, the others show their value.
bool populated(const ovrin::WorkItemViewModel &vm, bool nodeStateAnswered)
{
    static const QString noAddress(24, QLatin1Char('*'));
    return nodeStateAnswered && !vm.runningTime().isEmpty() && vm.rate() != QLatin1String("0")
           && !vm.location().isEmpty() && const_cast<ovrin::WorkItemViewModel &>(vm).gpus()->count() > 0
           && vm.cpuUsage().isValid() && vm.maskedAddress() != noAddress && !vm.rewardTotal().isEmpty()
           && !vm.accounts().isEmpty() && !vm.version().isEmpty();
}

bool g_nodeStateAnswered = false;
QtMessageHandler g_previousHandler = nullptr;

void watchLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("nodeState res")))
        g_nodeStateAnswered = true;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void phase(const char *name) { std::printf("phase_%s_monotonic_ns: %lld\n", name, ovrin::bench::monotonicNs()); }

} // namespace

int main(int argc, char *argv[])
{
    phase("main");
    const ovrin::AppConfig &config = ovrin::appConfig();
    if (const auto error = ovrin::appConfigError(config))
        qFatal("running the application failed: %s", qPrintable(*error));

    QString nodeOrigin = QStringLiteral("http://127.0.0.1:1");
    QString consoleOrigin = nodeOrigin;
    Until until = Until::Screen;
    EnvFile envFile = EnvFile::Good;
    QString floorDocumentPath;
    QString givenHome;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (!std::strcmp(argv[i], "--node")) {
            nodeOrigin = value;
        } else if (!std::strcmp(argv[i], "--console")) {
            consoleOrigin = value;
        } else if (!std::strcmp(argv[i], "--until")) {
            until = value == QLatin1String("populated") ? Until::Populated : Until::Screen;
        } else if (!std::strcmp(argv[i], "--home")) {
            givenHome = value;
        } else if (!std::strcmp(argv[i], "--floor-document")) {
            floorDocumentPath = value;
        } else if (!std::strcmp(argv[i], "--env")) {
            if (value == QLatin1String("missing"))
                envFile = EnvFile::Missing;
            else if (value == QLatin1String("unreadable"))
                envFile = EnvFile::Unreadable;
            else if (value == QLatin1String("huge"))
                envFile = EnvFile::Huge;
            else if (value != QLatin1String("good")) {
                std::fprintf(stderr, "bench_startup_client: unknown --env %s\n", argv[i + 1]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "bench_startup_client: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    using ovrin::bench::isLoopbackOrigin;
    if (!givenHome.isEmpty()) {
        // A home whose file sends the services anywhere but here, or none at
        // all (the preset), only where nothing can leave.
        if (!ovrin::bench::homeIsLoopback(givenHome) && !networkIsolated()) {
            std::fprintf(stderr, "bench_startup_client: refusing a home whose env file does not send both services "
                                 "to http://127.0.0.1:PORT outside an isolated network namespace\n");
            return 2;
        }
    } else if (!isLoopbackOrigin(nodeOrigin) || !isLoopbackOrigin(consoleOrigin)) {
        std::fprintf(stderr, "bench_startup_client: the services must be http://127.0.0.1:PORT\n");
        return 2;
    }
    // Without a good file the built-in preset serves the requests: they must
    // have nowhere to go.
    if (envFile != EnvFile::Good && !networkIsolated()) {
        std::fprintf(stderr, "bench_startup_client: refusing --env without a good file outside an isolated "
                             "network namespace (run it under unshare --net)\n");
        return 2;
    }
    if (envFile != EnvFile::Good && until == Until::Populated) {
        std::fprintf(stderr, "bench_startup_client: without a good file the screen is never populated\n");
        return 2;
    }

    QString homePath = givenHome;
    std::function<void()> removeHome = [] {};
    if (homePath.isEmpty()) {
        // The process ends with _Exit, so the folder is removed by hand.
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/bench_startup_client-XXXXXX"));
        home.setAutoRemove(false);
        if (!home.isValid()) {
            std::fprintf(stderr, "bench_startup_client: cannot make a temporary home folder\n");
            return 1;
        }
        homePath = home.path();
        removeHome = [homePath] { QDir(homePath).removeRecursively(); };
        if (!ovrin::bench::writeHome(homePath, envFile, nodeOrigin, consoleOrigin)) {
            std::fprintf(stderr, "bench_startup_client: cannot write the environment file\n");
            removeHome();
            return 1;
        }
    }
    qputenv("HOME", QFile::encodeName(homePath));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(homePath + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(homePath + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(homePath + QStringLiteral("/.cache")));
    g_previousHandler = qInstallMessageHandler(watchLog);

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(config.productName);
    QGuiApplication::setApplicationVersion(config.version);
    QGuiApplication::setDesktopFileName(config.bundleIdentifier);
    phase("app");

    ovrin::shell::ShellServices shellServices;
    ovrin::Services services(shellServices);
    QObject::connect(&services.endpoints(), &ovrin::Endpoints::envInitialized, &app, [] { phase("env"); });
    phase("services");

    ovrin::AppWindow::Options options;
    options.maximized = false;
    options.size = QSize(1600, 900);
    options.startUpdateCheck = false;
    ovrin::AppWindow shell(services, options);
    // The software scene graph renders on this thread, so the page can be read here.
    bool firstFrame = true;
    bool screenShown = false;
    auto finish = [&] {
        std::fflush(stdout);
        removeHome();
        std::_Exit(0);
    };
    auto onFrame = [&] {
        if (firstFrame) {
            firstFrame = false;
            ovrin::bench::printFirstFrameFigures();
        }
        QQuickItem *page = shell.page();
        QQuickItem *screen = page ? page->property("currentScreen").value<QQuickItem *>() : nullptr;
        if (!screen)
            return;
        if (!screenShown) {
            screenShown = true;
            std::printf("screen_frame_monotonic_ns: %lld\n", ovrin::bench::monotonicNs());
            std::printf("screen_rss_mib: %.1f MiB\n", ovrin::bench::peakRssMiB());
            ovrin::bench::printDrawnCounts("screen_drawn",
                                           ovrin::bench::countDrawnItems(shell.window()->contentItem()));
            if (!floorDocumentPath.isEmpty()) {
                QFile out(floorDocumentPath);
                const QByteArray qml = ovrin::bench::floorDocument(
                    shell.window()->contentItem(), shell.window()->size(),
                    [](const QString &name) { return QStringLiteral("pictures/%1.png").arg(name); });
                if (!out.open(QIODevice::WriteOnly) || out.write(qml) != qml.size() || !out.flush()) {
                    std::fprintf(stderr, "bench_startup_client: cannot write %s\n", qPrintable(floorDocumentPath));
                    removeHome();
                    std::_Exit(1);
                }
                finish();
            }
            if (until == Until::Screen) {
                ovrin::bench::dumpSmaps();
                finish();
            }
        }
        // The view's own view-model, or the one it took over.
        auto *vm = screen->property("vm").value<ovrin::WorkItemViewModel *>();
        if (!vm)
            vm = screen->findChild<ovrin::WorkItemViewModel *>();
        if (!vm || !populated(*vm, g_nodeStateAnswered))
            return;
        std::printf("populated_frame_monotonic_ns: %lld\n", ovrin::bench::monotonicNs());
        std::printf("populated_rss_mib: %.1f MiB\n", ovrin::bench::peakRssMiB());
        ovrin::bench::dumpSmaps();
        finish();
    };
    QObject::connect(&shell, &ovrin::AppWindow::loaded, &shell, [&] {
        phase("load");
        QQuickWindow *window = shell.window();
        QObject::connect(window, &QQuickWindow::frameSwapped, window, onFrame, Qt::DirectConnection);
        // The window is shown once its page and first screen are made; the
        // first frame's rendering starts after that.
        QObject::connect(
            window, &QWindow::visibleChanged, window, [] { phase("show"); }, Qt::SingleShotConnection);
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window, [] { phase("render"); },
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    });
    QObject::connect(&shell, &ovrin::AppWindow::loadFailed, &shell, [&](const QString &error) {
        std::fprintf(stderr, "bench_startup_client: %s\n", qPrintable(error));
        removeHome();
        std::_Exit(1);
    });
    // As the program starts: the env file, the first screen's loading, the window.
    shell.start();
    phase("start");

    const int code = QGuiApplication::exec();
    removeHome();
    std::fflush(stdout);
    std::_Exit(code);
}
