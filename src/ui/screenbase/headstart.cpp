#include "headstart.h"

namespace ovrin {

HeadStart::HeadStart(QObject *parent) : QObject(parent) {}

QHash<QString, HeadStart::Maker> &HeadStart::makers()
{
    // Filled by the screen modules' registrations before main() runs.
    static QHash<QString, Maker> known;
    return known;
}

void HeadStart::add(const QString &screen, Maker make) { makers().insert(screen, make); }

bool HeadStart::start(const QString &screen, Services *services)
{
    const Maker make = makers().value(screen);
    if (!make || !services)
        return false;
    ScreenViewModel *viewModel = make();
    viewModel->setServices(services);
    hold(screen, viewModel);
    viewModel->load();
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

} // namespace ovrin
