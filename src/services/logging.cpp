/*
 * Defines the three Qt logging categories that the header declares.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcNet, "ovrin.net")
Q_LOGGING_CATEGORY(lcSettings, "ovrin.settings")
Q_LOGGING_CATEGORY(lcUi, "ovrin.ui")
