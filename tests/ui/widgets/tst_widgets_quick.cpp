// Qt Quick Test runner for the App.Widgets QML tests in this folder.
#include "quickpictures.h"

#include <QQmlEngine>
#include <QtQuickTest>


class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral(OVRIN_QML_IMPORT_DIR));
        ovrin::test::installProgramPictures(*engine);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(widgets, Setup)

#include "tst_widgets_quick.moc"
