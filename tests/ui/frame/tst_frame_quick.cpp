#include "assetimageprovider.h"
#include "assetscheme.h"

#include <QQmlEngine>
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

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->setNetworkAccessManagerFactory(&m_factory);
        ovrin::AssetImageProvider::install(*engine);
    }

private:
    ovrin::assets::AssetNetworkAccessManagerFactory m_factory;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_frame_quick, Setup)
#include "tst_frame_quick.moc"
