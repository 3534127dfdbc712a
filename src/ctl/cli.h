#pragma once

// The command line of ovrinctl: which command, its options, and the run.

#include <QObject>
#include <QStringList>

namespace ovrin::ctl {

// Parses `arguments` (the program's name first) and starts the command.
// Returns the exit status when the run is already over (help, version, wrong
// usage), or -1 when the command runs in the event loop and ends it with
// QCoreApplication::exit().
int startCli(const QStringList &arguments);

// Whether `arguments` (the program's name first) start the exporter, which
// runs for as long as it is left running, and not only ask for its help.
bool servesMetrics(const QStringList &arguments);

// Diagnostic lines of the services stay quiet unless OVRINCTL_DEBUG is set.
void installQuietLog();

} // namespace ovrin::ctl
