#pragma once

#include <QLoggingCategory>

namespace ovrin::update {
// "ovrin.update": one line for every way an update check ends. Debug lines
// are off unless the logging rules turn them on.
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
} // namespace ovrin::update
