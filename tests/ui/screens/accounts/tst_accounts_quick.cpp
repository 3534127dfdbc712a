// Qt Quick Test runner for the account views, fed by the loopback simulator.
#include "quicksetup.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(App_StylePlugin)
Q_IMPORT_QML_PLUGIN(App_ImagesPlugin)
Q_IMPORT_QML_PLUGIN(App_LayoutPlugin)
Q_IMPORT_QML_PLUGIN(App_TablesPlugin)
Q_IMPORT_QML_PLUGIN(App_AccessibilityPlugin)
Q_IMPORT_QML_PLUGIN(App_ScreenBasePlugin)
Q_IMPORT_QML_PLUGIN(App_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(App_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(App_KitPlugin)
Q_IMPORT_QML_PLUGIN(App_Screens_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(App_Screens_AccountsPlugin)

QUICK_TEST_MAIN_WITH_SETUP(accounts_views, ovrin::test::QuickSetup)
