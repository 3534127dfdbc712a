// The floor the client's start-up is compared with: a Qt Quick window made
// the usual way, a QQmlApplicationEngine loading a Window that holds one
// Rectangle, 1600x900, that ends at its first frame (see firstframe.h for
// what it prints). bench_startup runs it; it can also be run by hand.

#include "firstframe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);

    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window {\n"
                    "    width: 1600; height: 900\n"
                    "    Rectangle { anchors.fill: parent; color: \"#201F1D\" }\n"
                    "}\n");
    auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "bench_startup_bare: the window could not be created\n");
        return 1;
    }
    ovrin::bench::exitAtFirstFrame(window);
    window->show();
    return QGuiApplication::exec();
}
