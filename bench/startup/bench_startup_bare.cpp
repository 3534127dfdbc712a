// The floor the client's start-up is compared with: a Qt Quick window holding
// one Rectangle, 1600x900, that ends at its first frame (see firstframe.h for
// what it prints). bench_startup runs it; it can also be run by hand.

#include "firstframe.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);

    QQuickWindow window;
    window.resize(1600, 900);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { color: \"#201F1D\" }\n", QUrl());
    auto *rect = qobject_cast<QQuickItem *>(component.create());
    if (!rect) {
        std::fprintf(stderr, "bench_startup_bare: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    rect->setParentItem(window.contentItem());
    rect->setSize(QSizeF(1600, 900));

    ovrin::bench::exitAtFirstFrame(&window);
    window.show();
    return QGuiApplication::exec();
}
