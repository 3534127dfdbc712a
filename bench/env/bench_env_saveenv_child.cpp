// Helper of bench_env: saves the two profiles of envprofiles.h in turn with
// Endpoints::saveEnv, each save started when the one before has finished,
// until it is killed. Writes one "." to stdout per completed save ("!" per
// failed one). Ends by itself after 30 s, or when its parent dies.
//
//   bench_env_saveenv_child HOME

#include "endpointprofile.h"
#include "envprofiles.h"
#include "services.h"
#include "shellservices.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_env_saveenv_child HOME\n");
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const QByteArray home = argv[1];
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");

    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    ovrin::shell::ShellServices shellServices;
    ovrin::Services services(shellServices);

    const ovrin::EndpointProfile profiles[2] = {ovrin::EndpointProfile(ovrin::bench::smallProfile()),
                                                ovrin::EndpointProfile(ovrin::bench::largeProfile())};
    ovrin::Endpoints &endpoints = services.endpoints();
    unsigned saves = 0;
    std::function<void(bool)> next = [&](bool written) {
        (void)!::write(STDOUT_FILENO, written ? "." : "!", 1);
        endpoints.saveEnv(profiles[++saves % 2], nullptr, next);
    };
    endpoints.saveEnv(profiles[0], nullptr, next);

    QTimer::singleShot(30000, &app, [] { std::_Exit(3); });
    return QCoreApplication::exec();
}
