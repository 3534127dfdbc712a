#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace ovrin {

// The result of matching a path against the route table.
struct RouteMatch
{
    QString screen;  // screen name; empty when no route matches
    QString routeId; // the decoded `:id` segment, for parameter routes
};

// Navigation of the page: the route table, the history and the highlighted
// side-menu entries. Opening the path already shown replaces the current
// history entry and changes nothing else, so the screen is not recreated.
class Router : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Navigation)
    QML_SINGLETON
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentPathChanged)
    Q_PROPERTY(QString screen READ screen NOTIFY currentPathChanged)
    Q_PROPERTY(QString routeId READ routeId NOTIFY currentPathChanged)
    Q_PROPERTY(QStringList history READ history NOTIFY historyChanged)

public:
    // No default argument: QML must get the one instance through create().
    explicit Router(QObject *parent);

    // The page's one router, shared by the frame and every screen.
    static Router &instance();
    static Router *create(QQmlEngine *, QJSEngine *);
    // Back to a page that has not opened any path yet.
    Q_INVOKABLE void reset();

    [[nodiscard]] QString currentPath() const { return m_currentPath; }
    [[nodiscard]] QString screen() const { return m_match.screen; }
    [[nodiscard]] QString routeId() const { return m_match.routeId; }
    [[nodiscard]] QStringList history() const { return m_history; }

    // Opens a path as a link does. "/" moves on to "/WorkItem".
    Q_INVOKABLE void open(const QString &path);
    // True when the current path contains `route` (plain, case-sensitive).
    Q_INVOKABLE bool isHighlighted(const QString &route) const;
    // The path of the detail screen of an account: the address percent-encoded
    // as one segment, so that any address survives the trip unchanged.
    Q_INVOKABLE static QString accountDetailPath(const QString &address);

    // Matches a path segment by segment; literal segments win over `:id`.
    static RouteMatch match(const QString &path);

Q_SIGNALS:
    void currentPathChanged();
    void historyChanged();

private:
    QString m_currentPath;
    RouteMatch m_match;
    QStringList m_history;
};

} // namespace ovrin
