// ovrinctl: the node from a terminal, and many nodes for Prometheus.

#include "cli.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// glibc's allocator keeps for every thread a cache of up to seven freed
// blocks of each small size, which only that thread draws on again. In the
// exporter, whose network threads free what the main thread allocated and the
// other way round, scrape after scrape, those caches hold blocks all over the
// main heap, whose top then creeps up while the memory in use stays flat
// (about 100 KiB over 8,000 scrapes, with some 700 KiB held in the caches).
// The caches can only be turned off before a program starts, so the exporter
// starts itself again with them off. An exec that fails changes nothing.
void restartWithoutThreadCaches(char **argv)
{
    const QByteArray tunables = qgetenv("GLIBC_TUNABLES");
    if (tunables.contains("glibc.malloc.tcache_count"))
        return; // chosen already: by this program, or by whoever started it
    const QByteArray off = "glibc.malloc.tcache_count=0";
    qputenv("GLIBC_TUNABLES", tunables.isEmpty() ? off : tunables + ':' + off);
    ::execv("/proc/self/exe", argv);
    if (tunables.isEmpty())
        qunsetenv("GLIBC_TUNABLES");
    else
        qputenv("GLIBC_TUNABLES", tunables);
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (ovrin::ctl::servesMetrics(arguments))
            restartWithoutThreadCaches(argv);
    }
    // A terminal program shares no GLib main loop with anyone: Qt's own event
    // dispatcher sets up each of the relay's threads with less work and wakes
    // them with a third of the writes.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovrinctl"));
    ovrin::ctl::installQuietLog();
    const int status = ovrin::ctl::startCli(QCoreApplication::arguments());
    if (status >= 0)
        return status;
    const int code = QCoreApplication::exec();
    // Work still under way (an abandoned request, a probe) is dropped: end at once.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
