// The client's own start-up, step for step as its main() does it (see
// firstframe.h for what it prints at the first frame). The first frame shows
// the frame and side menu; the Work Item screen is created right after it, so
// the program goes on to the first frame that holds the screen and prints
//   screen_frame_monotonic_ns: <CLOCK_MONOTONIC at that frame>
//   screen_rss_mib: <VmHWM at that frame> MiB
// before it ends. The window is 1600x900, not maximized, and no update check
// starts.
//
// Before anything else, HOME and the XDG folders point at a fresh temporary
// folder whose ovrin/env.json sends both services to 127.0.0.1:1, where
// nothing listens: no request can leave the machine. The folder is removed
// when the process ends.

#include "appconfig.h"
#include "appwindow.h"
#include "firstframe.h"
#include "services.h"
#include "shellservices.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char kEnv[] = R"({"console_api":{"target":"http://127.0.0.1:1","path":"/public/api/"},)"
                    R"("local_api":{"target":"http://127.0.0.1:1","path":"/api/v1/power/"},)"
                    R"("chain_api":{"target":"","path":""}})";

} // namespace

int main(int argc, char *argv[])
{
    const ovrin::AppConfig &config = ovrin::appConfig();
    if (const auto error = ovrin::appConfigError(config))
        qFatal("running the application failed: %s", qPrintable(*error));

    // The process ends with _Exit at the first frame, so the folder is removed by hand.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/bench_startup_client-XXXXXX"));
    home.setAutoRemove(false);
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("ovrin"))) {
        std::fprintf(stderr, "bench_startup_client: cannot make a temporary home folder\n");
        return 1;
    }
    const QString homePath = home.path();
    auto removeHome = [homePath] { QDir(homePath).removeRecursively(); };
    {
        QFile env(home.filePath(QStringLiteral("ovrin/env.json")));
        if (!env.open(QIODevice::WriteOnly) || env.write(kEnv) != qint64(sizeof kEnv - 1)) {
            std::fprintf(stderr, "bench_startup_client: cannot write the environment file\n");
            removeHome();
            return 1;
        }
    }
    qputenv("HOME", QFile::encodeName(homePath));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral(".cache"))));

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(config.productName);
    QGuiApplication::setApplicationVersion(config.version);
    QGuiApplication::setDesktopFileName(config.bundleIdentifier);

    ovrin::shell::ShellServices shellServices;
    ovrin::Services services(shellServices);

    ovrin::AppWindow::Options options;
    options.maximized = false;
    options.size = QSize(1600, 900);
    options.startUpdateCheck = false;
    ovrin::AppWindow shell(services, options);
    QString error;
    if (!shell.load(&error)) {
        std::fprintf(stderr, "bench_startup_client: %s\n", qPrintable(error));
        removeHome();
        return 1;
    }
    services.endpoints().initEnv();
    // The software scene graph renders on this thread, so the page can be read here.
    bool firstFrame = true;
    QObject::connect(
            shell.window(), &QQuickWindow::frameSwapped, shell.window(),
            [&] {
                if (firstFrame) {
                    firstFrame = false;
                    ovrin::bench::printFirstFrameFigures();
                    return;
                }
                QQuickItem *page = shell.page();
                if (!page || !page->property("currentScreen").value<QQuickItem *>())
                    return;
                std::printf("screen_frame_monotonic_ns: %lld\n", ovrin::bench::monotonicNs());
                std::printf("screen_rss_mib: %.1f MiB\n", ovrin::bench::peakRssMiB());
                std::fflush(stdout);
                removeHome();
                std::_Exit(0);
            },
            Qt::DirectConnection);
    shell.show();

    const int code = QGuiApplication::exec();
    removeHome();
    std::fflush(stdout);
    std::_Exit(code);
}
