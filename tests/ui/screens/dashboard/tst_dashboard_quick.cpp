// Qt Quick Test runner for the Dashboard view, fed by the loopback simulator.
#include "quicksetup.h"

#include <QtQuickTest>


QUICK_TEST_MAIN_WITH_SETUP(dashboard_view, ovrin::test::QuickSetup)
