#pragma once

#include "screenviewmodel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <initializer_list>

namespace ovrin {

class Services;

// How each screen's view-model is made, and a screen's loading started
// before its view exists: the first screen's requests need no window, so
// they leave while the window is still being built. A screen module says how
// its view-model is made (a Registration beside the view-model); the screen
// base makes it through ViewModels when its view opens, and start() makes it
// ahead and starts its opening. The page hands it to the view that opens first for that screen,
// once, with its requests under way and the replies it has applied so far;
// a later opening loads anew. A head start that nobody takes is dropped,
// replies and all, when the page shows its first screen.
class HeadStart : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window")

public:
    using Maker = ScreenViewModel *(*)();

    // Says how the view-model of the screen named `screen` (as the route
    // table names it) is made, and which pictures its view stretches over a
    // rounded item (RoundedImage) at once: a head start decodes those too.
    // One static object per screen:
    //     const HeadStart::Registration<WorkItemViewModel> kViewModel{"WorkItem", {"accountBg1"}};
    template <class ViewModel>
    struct Registration
    {
        explicit Registration(const char *screen, std::initializer_list<const char *> pictures = {})
        {
            QStringList names;
            for (const char *name : pictures)
                names.append(QString::fromLatin1(name));
            add(
                QString::fromLatin1(screen), []() -> ScreenViewModel * { return new ViewModel; }, names);
        }
    };

    explicit HeadStart(QObject *parent = nullptr);

    // Makes the view-model of `screen` with `services` and starts its
    // opening, and the decoding of its view's pictures, which go unused with
    // the view-model; false, and nothing started, for a screen no module made
    // known.
    bool start(const QString &screen, Services *services);
    // Keeps `viewModel` (from now on a child of this object) for `screen`.
    void hold(const QString &screen, ScreenViewModel *viewModel);
    [[nodiscard]] bool holds(const QString &screen) const;

    // The view-model held for `screen`, once; null for any other screen and
    // afterwards. It goes when its view lets the services go.
    Q_INVOKABLE ovrin::ScreenViewModel *take(const QString &screen);
    // Drops a view-model nobody took: its replies reach nobody.
    Q_INVOKABLE void release();

    // A new view-model of `screen`, without services; null for a screen no
    // module made known.
    static ScreenViewModel *make(const QString &screen);
    // The pictures a head start of `screen` decodes, as its registration names them.
    static QStringList pictures(const QString &screen);

private:
    struct Known
    {
        Maker make = nullptr;
        QStringList pictures;
    };
    static void add(const QString &screen, Maker make, const QStringList &pictures);
    static QHash<QString, Known> &known();

    QString m_screen;
    QPointer<ScreenViewModel> m_held;
};

// Makes the view-model of a screen whose view opens without one started
// ahead (the screen base's business).
class ViewModels : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The view-model of `screen`, a child of `view` named "viewModel", with
    // `services` and, when it takes one, the route's `:id`; not loaded. Made
    // once for a view: asked again, it gives the same one. Null for a screen
    // no module made known.
    Q_INVOKABLE ovrin::ScreenViewModel *make(const QString &screen, ovrin::Services *services, const QString &routeId,
                                             QObject *view);
    // Hands a changed `:id` to a view-model that takes one.
    Q_INVOKABLE static void setRouteId(ovrin::ScreenViewModel *viewModel, const QString &routeId);
};

} // namespace ovrin
