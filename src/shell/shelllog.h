#pragma once

#include <QLoggingCategory>

namespace ovrin::shell {
// "ovrin.shell": scopes, home-folder files, the relay and the command bridge.
Q_DECLARE_LOGGING_CATEGORY(lcShell)
} // namespace ovrin::shell
