// Qt Quick Test runner for the account views, fed by the loopback simulator.
#include "quicksetup.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(App_FramePlugin)
Q_IMPORT_QML_PLUGIN(App_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(App_KitPlugin)
Q_IMPORT_QML_PLUGIN(App_Screens_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(App_Screens_AccountsPlugin)

QUICK_TEST_MAIN_WITH_SETUP(accounts_views, ovrin::test::QuickSetup)
