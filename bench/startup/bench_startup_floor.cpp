// The least a Qt Quick window takes to draw what the client's window draws
// at the frame that first shows the Work Item screen: FloorWindow.qml, the
// same tree of drawn items (drawnitems.h, floordocument.h), compiled ahead
// into this program as the client's documents are, with the font database
// read on a worker while the window is made, as the client does. It ends at
// its first frame (see firstframe.h for what it prints) and prints, as the
// client does at its screen frame, what its window draws:
//   floor_drawn_texts, _rectangles, _pictures, _painted, _plain, _items, _text_chars
// bench_startup compares the two. On the way, as the client does, it prints
// when main() was entered, the application object was made, the window was
// loaded and shown, and its first frame began rendering:
//   phase_<main|app|load|show|render>_monotonic_ns
//
//   bench_startup_floor

#include "drawnitems.h"
#include "firstframe.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QThreadPool>


namespace {

void phase(const char *name) { std::printf("phase_%s_monotonic_ns: %lld\n", name, ovrin::bench::monotonicNs()); }

} // namespace

int main(int argc, char *argv[])
{
    phase("main");
    QGuiApplication app(argc, argv);
    phase("app");
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/BenchFloor/FloorWindow.qml")));
    phase("load");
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
            ovrin::bench::dumpSmaps();
            std::fflush(stdout);
            std::_Exit(0);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [] { phase("render"); },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    window->show();
    phase("show");
    return QGuiApplication::exec();
}
