#pragma once

#include "screenviewmodel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// A screen's loading that the program started before the screen's view
// exists: the first screen's requests need no window, so they leave while the
// window is still being built. The view that opens first for that screen
// takes the view-model over, once, with its requests under way and the
// replies it has applied so far; a later opening loads anew. A head start that
// nobody takes is dropped, replies and all, when the page shows its first
// screen.
class HeadStart : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program's entry point")

public:
    explicit HeadStart(QObject *parent = nullptr);

    // Keeps `viewModel` (from now on a child of this object) for the screen
    // named `screen` (as the route table names it).
    void hold(const QString &screen, ScreenViewModel *viewModel);
    [[nodiscard]] bool holds(const QString &screen) const;

    // The view-model held for `screen`, once; null for any other screen and
    // afterwards. It goes when its view lets the services go.
    Q_INVOKABLE ovrin::ScreenViewModel *take(const QString &screen);
    // Drops a view-model nobody took: its replies reach nobody.
    Q_INVOKABLE void release();

private:
    QString m_screen;
    QPointer<ScreenViewModel> m_held;
};

} // namespace ovrin
