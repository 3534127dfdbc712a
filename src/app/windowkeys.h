#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// Watches the input of one window for what no item sees on its own: a lone
// tap of Alt (which opens the menu bar, as F10 does), and the click that
// activates the window from the background, which only activates it and
// works no control.
class WindowKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit WindowKeys(QObject *parent = nullptr);

    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(m_window.data()); }
    void setWindow(QQuickWindow *window);

    // How long after the window became active a first press still counts
    // as the click that activated it.
    static constexpr int kActivationClickMs = 400;

Q_SIGNALS:
    void windowChanged();
    void altTapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Held as a QWindow: the filter still sees the window's last events while
    // ~QWindow runs, when it is no longer a QQuickWindow.
    QPointer<QWindow> m_window;
    QElapsedTimer m_activatedAt;
    bool m_altAlone = false;
    bool m_swallowRelease = false;
    bool m_pointerSinceActivation = true;
};

} // namespace ovrin
