#pragma once

// `env show`, `env set-node`, `env set-console`, `env reset`: the settings
// screen's operations on ~/ovrin/env.json, from a terminal.

#include "commands.h"
#include "ctlservices.h"

#include <QDeadlineTimer>

namespace ovrin::ctl {

// Whether `url` is an http or https origin (scheme, host, optional port, no
// path but one slash, query, fragment or user name); otherwise the reason.
std::optional<QString> originProblem(const QString &url);
// An origin as kept and used: without the one trailing slash it may have.
QString normalOrigin(const QString &url);

// Whether the env file, once read (`unread` is why it could not be), can
// serve the node service and the console service as asked (`node`,
// `console`): the reason it cannot, naming the file. Only an absent file
// leaves the built-in preset in force, and then a warning says so on stderr.
std::optional<QString> envProblem(const EndpointProfile &active, const std::optional<QString> &unread, bool node,
                                  bool console);

// The service of `entry` in the active profile, or at `override` when one is
// given; an entry the profile lacks gets the preset's base path.
std::optional<ServiceTarget> serviceOf(const EndpointProfile &profile, const char *entry, const QString &override);

// `action` is "show", "set-node", "set-console" or "reset"; `value` the URL.
void runEnv(CtlServices *services, const QString &action, const QString &value, QDeadlineTimer deadline, Finish finish);

} // namespace ovrin::ctl
