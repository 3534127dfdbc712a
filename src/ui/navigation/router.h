#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace ovrin {

// The result of matching a path against the route table.
struct RouteMatch
{
    QString screen; // screen name; empty when no route matches
    QString routeId; // the decoded `:id` segment, for parameter routes
};

// One row of the route table.
class Router;

struct Route
{
    QString path; // "/Dashboard", "/AccountManage/:id"
    QString screen; // the screen's name, which the page maps to its view
    QString label; // the side-menu entry's name; empty: not in the side menu
    QString icon; // the side-menu entry's picture
    QString module; // the QML module of the screen's view: "App.Screens.Dashboard"
    QString view; // the view's type in that module: "DashboardView"
};

// The routes as a list model: the whole table, or only the side-menu
// entries. `highlighted` follows the router's current path.
class RouteModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { PathRole = Qt::UserRole + 1, ScreenRole, LabelRole, IconRole, HighlightedRole };

    RouteModel(QList<Route> routes, const Router *router, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row's roles by name, for scripts.
    Q_INVOKABLE QVariantMap get(int row) const;

    // Tells the views that the highlight may have moved.
    void pathChanged();

private:
    QList<Route> m_routes;
    const Router *m_router;
};

// Navigation of the page: the route table, the history and the highlighted
// side-menu entries. Opening the path already shown replaces the current
// history entry and changes nothing else, so the screen is not recreated.
// One per QML engine: the side menu, the page and every screen of a window
// share it.
class Router : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Navigation)
    QML_SINGLETON
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentPathChanged)
    Q_PROPERTY(QString screen READ screen NOTIFY currentPathChanged)
    Q_PROPERTY(QString routeId READ routeId NOTIFY currentPathChanged)
    Q_PROPERTY(QStringList history READ history NOTIFY historyChanged)
    Q_PROPERTY(QAbstractItemModel *routes READ routes CONSTANT)
    Q_PROPERTY(QAbstractItemModel *menu READ menu CONSTANT)

public:
    // No default argument: QML must get the engine's instance through create().
    explicit Router(QObject *parent);
    static Router *create(QQmlEngine *engine, QJSEngine *);

    // The route table, in matching order.
    static const QList<Route> &table();

    [[nodiscard]] QString currentPath() const { return m_currentPath; }
    [[nodiscard]] QString screen() const { return m_match.screen; }
    [[nodiscard]] QString routeId() const { return m_match.routeId; }
    [[nodiscard]] QStringList history() const { return m_history; }
    [[nodiscard]] RouteModel *routes() const { return m_routes; }
    [[nodiscard]] RouteModel *menu() const { return m_menu; }

    // Opens a path as a link does. "/" moves on to "/WorkItem".
    Q_INVOKABLE void open(const QString &path);
    // True when the current path contains `route` (plain, case-sensitive).
    Q_INVOKABLE bool isHighlighted(const QString &route) const;
    // The path of the detail screen of an account: the address percent-encoded
    // as one segment, so that any address survives the trip unchanged.
    Q_INVOKABLE static QString accountDetailPath(const QString &address);

    // The file of the view of the screen named `screen`: its type's file in
    // its compiled module, which the module compiled ahead; empty for a
    // name the table does not know. The file is loaded only when its screen
    // first opens, so a screen nobody opens costs nothing.
    Q_INVOKABLE static QUrl viewDocument(const QString &screen);
    // The screen the page opens with: the one "/" moves on to.
    static QString firstScreen();

    // Matches a path segment by segment; literal segments win over `:id`.
    static RouteMatch match(const QString &path);

Q_SIGNALS:
    void currentPathChanged();
    void historyChanged();

private:
    QString m_currentPath;
    RouteMatch m_match;
    QStringList m_history;
    RouteModel *m_routes;
    RouteModel *m_menu;
};

} // namespace ovrin
