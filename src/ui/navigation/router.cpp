#include "router.h"

#include <QUrl>

#include <algorithm>

namespace ovrin {

namespace {

// Functions rather than objects: the window asks for the first screen while
// the program's statics are still being made.
QString startPath() { return QStringLiteral("/"); }
QString homePath() { return QStringLiteral("/WorkItem"); }

QStringList segments(const QString &path)
{
    QStringList parts = path.split(u'/');
    // A trailing slash adds no segment ("/Dashboard/" is "/Dashboard").
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    if (!parts.isEmpty() && parts.first().isEmpty())
        parts.removeFirst();
    return parts;
}

QList<Route> menuEntries()
{
    QList<Route> entries;
    for (const Route &route : Router::table()) {
        if (!route.label.isEmpty())
            entries.append(route);
    }
    return entries;
}

} // namespace

// ---- RouteModel -------------------------------------------------------------

RouteModel::RouteModel(QList<Route> routes, const Router *router, QObject *parent)
    : QAbstractListModel(parent), m_routes(std::move(routes)), m_router(router)
{}

int RouteModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_routes.size()); }

QVariant RouteModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Route &route = m_routes.at(index.row());
    switch (role) {
    case PathRole:
        return route.path;
    case ScreenRole:
        return route.screen;
    case LabelRole:
    case Qt::DisplayRole:
        return route.label;
    case IconRole:
        return route.icon;
    case HighlightedRole:
        return m_router->isHighlighted(route.path);
    default:
        return {};
    }
}

QHash<int, QByteArray> RouteModel::roleNames() const
{
    return {{PathRole, "path"},
            {ScreenRole, "screen"},
            {LabelRole, "label"},
            {IconRole, "icon"},
            {HighlightedRole, "highlighted"}};
}

QVariantMap RouteModel::get(int row) const
{
    QVariantMap map;
    const QModelIndex at = index(row);
    if (!at.isValid())
        return map;
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return map;
}

void RouteModel::pathChanged()
{
    if (!m_routes.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_routes.size()) - 1), {HighlightedRole});
}

// ---- Router -----------------------------------------------------------------

const QList<Route> &Router::table()
{
    // Side-menu entries appear in the menu in this order.
    static const QList<Route> routes{
        {QStringLiteral("/WorkItem"), QStringLiteral("WorkItem"), QStringLiteral("Work Item"),
         QStringLiteral("menu_workitem"), QStringLiteral("App.Screens.WorkItem"), QStringLiteral("WorkItemView")},
        {QStringLiteral("/Dashboard"), QStringLiteral("Dashboard"), QStringLiteral("Dashboard"),
         QStringLiteral("menu_dashboard"), QStringLiteral("App.Screens.Dashboard"), QStringLiteral("DashboardView")},
        {QStringLiteral("/Dashboard/WorkloadStatistics"),
         QStringLiteral("WorkloadStatistics"),
         {},
         {},
         QStringLiteral("App.Screens.Statistics"),
         QStringLiteral("WorkloadStatisticsView")},
        {QStringLiteral("/Dashboard/TaskBenefitStatistics"),
         QStringLiteral("TaskBenefitStatistics"),
         {},
         {},
         QStringLiteral("App.Screens.Statistics"),
         QStringLiteral("TaskBenefitStatisticsView")},
        {QStringLiteral("/AccountManage"), QStringLiteral("AccountManage"), QStringLiteral("Account Management"),
         QStringLiteral("menu_account"), QStringLiteral("App.Screens.Accounts"), QStringLiteral("AccountManageView")},
        {QStringLiteral("/AccountManage/AddAccount"),
         QStringLiteral("AddAccount"),
         {},
         {},
         QStringLiteral("App.Screens.Accounts"),
         QStringLiteral("AddAccountView")},
        {QStringLiteral("/AccountManage/:id"),
         QStringLiteral("AccountDetail"),
         {},
         {},
         QStringLiteral("App.Screens.Accounts"),
         QStringLiteral("AccountDetailView")},
        {QStringLiteral("/HardwareInformation"), QStringLiteral("HardwareInformation"),
         QStringLiteral("Hardware Information"), QStringLiteral("menu_hardware"),
         QStringLiteral("App.Screens.Hardware"), QStringLiteral("HardwareInformationView")},
        {QStringLiteral("/HardwareInformation/AllGPUInformation"),
         QStringLiteral("AllGPUInformation"),
         {},
         {},
         QStringLiteral("App.Screens.Hardware"),
         QStringLiteral("AllGPUInformationView")},
        {QStringLiteral("/SystemSettings"), QStringLiteral("SystemSettings"), QStringLiteral("System Settings"),
         QStringLiteral("menu_settings"), QStringLiteral("App.Screens.Settings"), QStringLiteral("SystemSettingsView")},
    };
    return routes;
}

Router::Router(QObject *parent)
    : QObject(parent), m_routes(new RouteModel(table(), this, this)), m_menu(new RouteModel(menuEntries(), this, this))
{}

Router *Router::create(QQmlEngine *, QJSEngine *)
{
    // One per engine, owned by it.
    return new Router(nullptr);
}

QString Router::firstScreen() { return match(homePath()).screen; }

QUrl Router::viewDocument(const QString &screen)
{
    const auto route = std::find_if(table().cbegin(), table().cend(),
                                    [&](const Route &r) { return r.screen == screen && !r.view.isEmpty(); });
    if (route == table().cend())
        return {};
    // A module's files are compiled in under its URI's path.
    return QUrl(QStringLiteral("qrc:/%1/%2.qml").arg(QString(route->module).replace(u'.', u'/'), route->view));
}

RouteMatch Router::match(const QString &path)
{
    const QStringList wanted = segments(path);
    RouteMatch parameterMatch;
    for (const Route &route : table()) {
        const QStringList pattern = segments(route.path);
        if (pattern.size() != wanted.size())
            continue;
        bool literal = true;
        bool matches = true;
        QString id;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            if (pattern[i].startsWith(u':')) {
                literal = false;
                id = QUrl::fromPercentEncoding(wanted[i].toUtf8());
            } else {
                matches = pattern[i] == wanted[i];
            }
        }
        if (!matches)
            continue;
        if (literal)
            return {route.screen, {}};
        if (parameterMatch.screen.isEmpty())
            parameterMatch = {route.screen, id};
    }
    return parameterMatch;
}

void Router::open(const QString &path)
{
    if (path == m_currentPath && !m_history.isEmpty()) {
        // Same path: the current history entry is replaced by an equal one.
        m_history.last() = path;
        Q_EMIT historyChanged();
        return;
    }
    m_history.append(path);
    m_currentPath = path;
    m_match = match(path);
    m_routes->pathChanged();
    m_menu->pathChanged();
    Q_EMIT historyChanged();
    Q_EMIT currentPathChanged();
    if (path == startPath())
        open(homePath());
}

bool Router::isHighlighted(const QString &route) const { return m_currentPath.contains(route, Qt::CaseSensitive); }

QString Router::accountDetailPath(const QString &address)
{
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(address));
    const QString path = QStringLiteral("/AccountManage/") + segment;
    if (segment.isEmpty() || match(path).screen == u"AccountDetail")
        return path;
    // An address spelled like a literal sibling route ("AddAccount") would
    // open that route: escaping its first character keeps it a parameter,
    // and matching decodes it back.
    return QStringLiteral("/AccountManage/") + QString::asprintf("%%%02X", segment.at(0).unicode()) + segment.mid(1);
}

} // namespace ovrin
