// The baseline the client's start-up is compared with: a Qt Quick window made
// the usual way, a QQmlApplicationEngine loading a Window that holds one
// Rectangle, 1600x900, that ends at its first frame (see firstframe.h for
// what it prints). bench_startup runs it; it can also be run by hand.

#include "firstframe.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);

    QQmlApplicationEngine engine;
    return ovrin::bench::showUntilFirstFrame(engine,
                                             "import QtQuick\n"
                                             "Window {\n"
                                             "    width: 1600; height: 900\n"
                                             "    Rectangle { anchors.fill: parent; color: \"#201F1D\" }\n"
                                             "}\n",
                                             "bench_startup_bare");
}
