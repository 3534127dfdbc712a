// ovrinctl: the node from a terminal, and many nodes for Prometheus.

#include "cli.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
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
