// The least a Qt Quick window takes to draw what the client's window draws
// at the frame that first shows the Work Item screen: FloorWindow.qml, the
// same tree of drawn items (drawnitems.h, floordocument.h), compiled ahead
// into this program as the client's documents are, with the font database
// read on a worker while the window is made, as the client does. It ends at
// its first frame (see firstframe.h for what it prints) and prints, as the
// client does at its screen frame, what its window draws:
//   floor_drawn_texts, _rectangles, _pictures, _painted, _plain, _items, _text_chars
// bench_startup compares the two.
//
//   bench_startup_floor

#include "drawnitems.h"
#include "firstframe.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(BenchFloorPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/BenchFloor/FloorWindow.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "bench_startup_floor: the window could not be created\n");
        return 1;
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window] {
            ovrin::bench::printFirstFrameFigures();
            ovrin::bench::printDrawnCounts("floor_drawn", ovrin::bench::countDrawnItems(window->contentItem()));
            std::fflush(stdout);
            std::_Exit(0);
        },
        Qt::DirectConnection);
    window->show();
    return QGuiApplication::exec();
}
