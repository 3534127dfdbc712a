// The least a Qt Quick window takes to show as much as the Work Item screen
// does: the bare window (bench_startup_bare) with, in one flat document, as
// many texts, rectangles and other items as the client's window holds at the
// frame that first shows the screen (bench_startup_client prints the counts).
// The texts are in the page's font at the screen's sizes, regular and bold,
// and the font database is read on a worker while the window is made, as the
// client does. No logic, no bindings, no pictures, no painted gauges, no
// requests: whatever the client does on top of this costs time this program
// does not spend, so its first frame is a floor for the client's screen frame.
// It ends at its first frame (see firstframe.h for what it prints).
//
//   bench_startup_floor --texts N --rectangles M --items K
//
// K counts every item of the window but its root, the texts and rectangles
// included.

#include "firstframe.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The Work Item screen's text sizes at 1600 wide (vw = 16 px): most texts are
// 0.97vw; the heading 1.61vw, the rate 2.1vw and the amount 1.85vw (a pixel
// size is whole).
constexpr int kSizesPx[] = {15, 15, 15, 25, 33, 29};

QByteArray document(int texts, int rectangles, int items)
{
    QByteArray qml = "import QtQuick\n"
                     "Window {\n"
                     "    width: 1600; height: 900\n"
                     "    Rectangle {\n"
                     "        anchors.fill: parent; color: \"#201F1D\"\n";
    // The backdrop above is one of the rectangles.
    const int plain = std::max(0, items - texts - rectangles);
    for (int i = 1; i < rectangles; ++i) {
        qml += QByteArray("        Rectangle { x: ") + QByteArray::number(20 + (i % 8) * 195)
               + "; y: " + QByteArray::number(40 + (i / 8) * 200)
               + "; width: 180; height: 120; radius: 13; color: \"#343332\" }\n";
    }
    for (int i = 0; i < plain; ++i)
        qml += QByteArray("        Item { x: ") + QByteArray::number(i) + "; width: 10; height: 10 }\n";
    for (int i = 0; i < texts; ++i) {
        const int px = kSizesPx[i % std::size(kSizesPx)];
        qml += QByteArray("        Text { x: ") + QByteArray::number(30 + (i % 4) * 390)
               + "; y: " + QByteArray::number(30 + (i / 4) * 60) + "; text: \"Running Time " + QByteArray::number(i)
               + "\"; color: \"white\"; font.family: \"Inter\"; font.pixelSize: " + QByteArray::number(px)
               + "; font.bold: " + (i % 2 ? "true" : "false") + " }\n";
    }
    qml += "    }\n}\n";
    return qml;
}

} // namespace

int main(int argc, char *argv[])
{
    int texts = 0, rectangles = 1, items = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::clamp(std::atoi(argv[i + 1]), 0, 100000);
        if (!std::strcmp(argv[i], "--texts"))
            texts = value;
        else if (!std::strcmp(argv[i], "--rectangles"))
            rectangles = std::max(1, value);
        else if (!std::strcmp(argv[i], "--items"))
            items = value;
    }
    QGuiApplication app(argc, argv);
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });

    QQmlApplicationEngine engine;
    return ovrin::bench::showUntilFirstFrame(engine, document(texts, rectangles, items), "bench_startup_floor");
}
