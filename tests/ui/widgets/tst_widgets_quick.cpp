// Qt Quick Test runner for the App.Widgets QML tests in this folder.
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(App_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(App_KitPlugin)
Q_IMPORT_QML_PLUGIN(App_StylePlugin)
Q_IMPORT_QML_PLUGIN(App_ImagesPlugin)
Q_IMPORT_QML_PLUGIN(App_LayoutPlugin)
Q_IMPORT_QML_PLUGIN(App_TablesPlugin)
Q_IMPORT_QML_PLUGIN(App_AccessibilityPlugin)
Q_IMPORT_QML_PLUGIN(App_ScreenBasePlugin)
Q_IMPORT_QML_PLUGIN(App_NavigationPlugin)

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral(OVRIN_QML_IMPORT_DIR)); }
};

QUICK_TEST_MAIN_WITH_SETUP(widgets, Setup)

#include "tst_widgets_quick.moc"
