#pragma once

#include <QLoggingCategory>

// Diagnostic log categories. The lines that the screens and the request layer
// write go through these unchanged, so their texts can be searched for.
Q_DECLARE_LOGGING_CATEGORY(lcNet) // "ovrin.net": request layer
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "ovrin.settings": endpoint profiles, env file
Q_DECLARE_LOGGING_CATEGORY(lcUi) // "ovrin.ui": the screens' step lines
