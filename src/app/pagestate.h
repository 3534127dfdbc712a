#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// What the window and the program share about the page: the page item once
// it has loaded, whether loading has ended (the window may then be shown),
// and whether the page still holds its screen back for the first frame.
// The program makes one and hands it to the window; the window's QML writes
// the first two and binds the page to the third.
class PageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program hands the window its page state")
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool settled READ settled WRITE setSettled NOTIFY settledChanged)
    Q_PROPERTY(bool holdScreen READ holdScreen NOTIFY holdScreenChanged)

public:
    using QObject::QObject;

    [[nodiscard]] QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    [[nodiscard]] bool settled() const { return m_settled; }
    void setSettled(bool settled);
    [[nodiscard]] bool holdScreen() const { return m_holdScreen; }
    // Lets the page create its screen; once released it stays released.
    void releaseScreen();

Q_SIGNALS:
    void pageChanged();
    void settledChanged();
    void holdScreenChanged();

private:
    QPointer<QQuickItem> m_page;
    bool m_settled = false;
    bool m_holdScreen = true;
};

} // namespace ovrin
