// ovrinctl: the node from a terminal, and many nodes for Prometheus.

#include "cli.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovrinctl"));
    ovrin::ctl::installQuietLog();
    const int status = ovrin::ctl::startCli(QCoreApplication::arguments());
    if (status >= 0)
        return status;
    return QCoreApplication::exec();
}
