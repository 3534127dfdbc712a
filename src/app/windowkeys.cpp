/*
 * Filters the events of one window at a time: it turns a lone press and release of Alt into
 * altTapped() and keeps the click that activates the window from its items. setWindow() moves the
 * filter and the activation watch to the new window. The activation handler starts a timer and
 * clears a flag, and the filter reads both at the next mouse press. A press that is swallowed also
 * marks its release, so the items get neither half of that click.
 */
#include "windowkeys.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace ovrin {

WindowKeys::WindowKeys(QObject *parent) : QObject(parent) {}

void WindowKeys::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    // The old window gives up both the filter and the handler, or its activations would go on
    // running the handler for the new one.
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        connect(m_window, &QWindow::activeChanged, this, [this] {
            if (m_window && m_window->isActive()) {
                m_activatedAt.start();
                m_pointerSinceActivation = false;
            }
        });
    }
    Q_EMIT windowChanged();
}

bool WindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Another key, an auto-repeat or a second held modifier clears the flag, so letting go of
        // Alt after Alt+F is no tap.
        m_altAlone = key->key() == Qt::Key_Alt && !key->isAutoRepeat()
                     && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        m_pointerSinceActivation = true;
        break;
    }
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Alt && m_altAlone) {
            m_altAlone = false;
            Q_EMIT altTapped();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        m_altAlone = false;
        // The click that brings the window to the front only does that:
        // either the window is not active yet, or it became active just
        // now and nothing has been pressed since.
        const bool activating = !m_window->isActive()
                                || (!m_pointerSinceActivation && m_activatedAt.isValid()
                                    && m_activatedAt.elapsed() < kActivationClickMs);
        // Set for a swallowed press too, so that a second click within the 400 ms counts as a
        // normal one once the window is active.
        m_pointerSinceActivation = true;
        if (activating) {
            m_window->requestActivate();
            m_swallowRelease = true;
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_swallowRelease) {
            m_swallowRelease = false;
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        m_altAlone = false;
        m_pointerSinceActivation = true;
        break;
    default:
        break;
    }
    return false;
}

} // namespace ovrin
