/*
 * Defines the logging category once, enabling messages from info level upward.
 */
#include "updatelog.h"

namespace ovrin::update {
Q_LOGGING_CATEGORY(lcUpdate, "ovrin.update", QtInfoMsg)
} // namespace ovrin::update
