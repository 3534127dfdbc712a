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

// `action` is "show", "set-node", "set-console" or "reset"; `value` the URL.
void runEnv(CtlServices *services, const QString &action, const QString &value, QDeadlineTimer deadline, Finish finish);

} // namespace ovrin::ctl
