// Qt Quick Test runner for the account views, fed by the loopback simulator.
#include "quicksetup.h"

#include <QtQuickTest>


QUICK_TEST_MAIN_WITH_SETUP(accounts_views, ovrin::test::QuickSetup)
