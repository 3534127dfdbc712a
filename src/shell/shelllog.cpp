/*
 * Defines the logging category that the shell services write to.
 */
#include "shelllog.h"

namespace ovrin::shell {
Q_LOGGING_CATEGORY(lcShell, "ovrin.shell")
} // namespace ovrin::shell
