#include "headstart.h"

#include "roundedimage.h"

#include <QQmlEngine>

namespace ovrin {

HeadStart::HeadStart(QObject *parent) : QObject(parent) {}

QHash<QString, HeadStart::Known> &HeadStart::known()
{
    // Filled by the screen modules' registrations before main() runs.
    static QHash<QString, Known> screens;
    return screens;
}

void HeadStart::add(const QString &screen, Maker make, const QStringList &pictures)
{
    known().insert(screen, Known{make, pictures});
}

ScreenViewModel *HeadStart::make(const QString &screen)
{
    const Maker maker = known().value(screen).make;
    return maker ? maker() : nullptr;
}

QStringList HeadStart::pictures(const QString &screen) { return known().value(screen).pictures; }

bool HeadStart::start(const QString &screen, Services *services)
{
    if (!services)
        return false;
    ScreenViewModel *viewModel = make(screen);
    if (!viewModel)
        return false;
    viewModel->setServices(services);
    hold(screen, viewModel);
    viewModel->load();
    // Decoded while the window is being built, rather than while it draws
    // its first frame.
    for (const QString &picture : known().value(screen).pictures)
        RoundedImage::decodeAhead(picture, viewModel);
    return true;
}

void HeadStart::hold(const QString &screen, ScreenViewModel *viewModel)
{
    release();
    if (!viewModel)
        return;
    viewModel->setParent(this);
    m_screen = screen;
    m_held = viewModel;
}

bool HeadStart::holds(const QString &screen) const { return m_held && m_screen == screen; }

ScreenViewModel *HeadStart::take(const QString &screen)
{
    if (!holds(screen))
        return nullptr;
    ScreenViewModel *viewModel = m_held;
    m_held = nullptr;
    m_screen.clear();
    // The view hands its services back when it closes; the view-model is
    // of no use after that.
    connect(viewModel, &ScreenViewModel::servicesChanged, viewModel, [viewModel] {
        if (!viewModel->services())
            viewModel->deleteLater();
    });
    return viewModel;
}

void HeadStart::release()
{
    if (m_held) {
        m_held->setServices(nullptr);
        m_held->deleteLater();
    }
    m_held = nullptr;
    m_screen.clear();
}

ScreenViewModel *ViewModels::make(const QString &screen, Services *services, const QString &routeId, QObject *view)
{
    if (!view)
        return nullptr;
    // Made once for a view, whatever asks again.
    if (auto *made = view->findChild<ScreenViewModel *>(QStringLiteral("viewModel"), Qt::FindDirectChildrenOnly))
        return made;
    ScreenViewModel *viewModel = HeadStart::make(screen);
    if (!viewModel)
        return nullptr;
    viewModel->setObjectName(QStringLiteral("viewModel"));
    viewModel->setParent(view);
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    setRouteId(viewModel, routeId);
    viewModel->setServices(services);
    return viewModel;
}

void ViewModels::setRouteId(ScreenViewModel *viewModel, const QString &routeId)
{
    // Only a screen with a `:id` in its path has a view-model that takes one.
    static constexpr char kRouteId[] = "routeId";
    if (viewModel && viewModel->metaObject()->indexOfProperty(kRouteId) >= 0)
        viewModel->setProperty(kRouteId, routeId);
}

} // namespace ovrin
