#pragma once

#include "headstart.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// What the window and the program share about the page: the page item once
// it is made, whether making it has ended (the window may then be shown), and
// the first screen's loading, which the program starts ahead of the page and
// hands it when it makes it.
class PageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program hands the window its page state")
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool settled READ settled NOTIFY settledChanged)
    Q_PROPERTY(ovrin::HeadStart *headStart READ headStart CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    [[nodiscard]] bool settled() const { return m_settled; }
    void setSettled(bool settled);
    // The first screen's loading, started before the page exists.
    [[nodiscard]] HeadStart *headStart() { return &m_headStart; }

Q_SIGNALS:
    void pageChanged();
    void settledChanged();

private:
    QPointer<QQuickItem> m_page;
    bool m_settled = false;
    HeadStart m_headStart;
};

} // namespace ovrin
