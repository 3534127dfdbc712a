/*
 * Runs Qt Quick tests on engines that first get the resource import path and the program's own
 * pictures.
 */
#include "quickpictures.h"

#include <QQmlEngine>
#include <QtQuickTest>


class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        ovrin::test::installProgramPictures(*engine);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_frame_quick, Setup)
#include "tst_frame_quick.moc"
