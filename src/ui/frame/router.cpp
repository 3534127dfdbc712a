/*
 * Turns path strings into screens and keeps the page's current path, its match and the history.
 * open() is the way in: it records the path, matches it against the route table once and then
 * signals, and the screen and route id are read from that stored match. All fields are updated
 * before the first signal, so a listener sees a consistent state.
 */
#include "router.h"

#include <QJSEngine>
#include <QUrl>

#include <array>

namespace ovrin {

namespace {

struct Route
{
    const char *path;
    const char *screen;
};

// A literal route wins over a parameter route wherever it stands; order decides only between
// parameter routes that both fit, where the first is kept.
constexpr std::array kRoutes{
    Route{"/WorkItem", "WorkItem"},
    Route{"/Dashboard", "Dashboard"},
    Route{"/Dashboard/WorkloadStatistics", "WorkloadStatistics"},
    Route{"/Dashboard/TaskBenefitStatistics", "TaskBenefitStatistics"},
    Route{"/AccountManage", "AccountManage"},
    Route{"/AccountManage/AddAccount", "AddAccount"},
    Route{"/AccountManage/:id", "AccountDetail"},
    Route{"/HardwareInformation", "HardwareInformation"},
    Route{"/HardwareInformation/AllGPUInformation", "AllGPUInformation"},
    Route{"/SystemSettings", "SystemSettings"},
};

const QString kStartPath = QStringLiteral("/");
const QString kHomePath = QStringLiteral("/WorkItem");

// Only empty parts at the ends are dropped: "/Dashboard/" gives one segment and "/" gives none,
// but "/a//b" keeps its empty middle one.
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

} // namespace

Router::Router(QObject *parent) : QObject(parent) {}

Router &Router::instance()
{
    // Never deleted, so it outlives any QML engine that uses it.
    static Router *router = new Router(nullptr);
    return *router;
}

Router *Router::create(QQmlEngine *, QJSEngine *)
{
    Router *router = &instance();
    // Without this the engine could take ownership of the parentless object and delete the
    // instance that C++ code shares.
    QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
    return router;
}

void Router::reset()
{
    m_history.clear();
    m_currentPath.clear();
    m_match = {};
    Q_EMIT historyChanged();
    Q_EMIT currentPathChanged();
}

RouteMatch Router::match(const QString &path)
{
    const QStringList wanted = segments(path);
    RouteMatch parameterMatch;
    for (const Route &route : kRoutes) {
        const QStringList pattern = segments(QString::fromLatin1(route.path));
        if (pattern.size() != wanted.size())
            continue;
        bool literal = true;
        bool matches = true;
        QString id;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            // Only the parameter segment is decoded; literals are compared as written.
            // "/AccountManage/a%2Fb" therefore yields the id "a/b".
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
            return {QString::fromLatin1(route.screen), {}};
        if (parameterMatch.screen.isEmpty())
            parameterMatch = {QString::fromLatin1(route.screen), id};
    }
    return parameterMatch;
}

void Router::open(const QString &path)
{
    // The history test lets the first open after reset() through even for an empty path, which
    // equals the cleared current path.
    if (path == m_currentPath && !m_history.isEmpty()) {
        // Same path: the current history entry is replaced by an equal one.
        m_history.last() = path;
        Q_EMIT historyChanged();
        return;
    }
    m_history.append(path);
    m_currentPath = path;
    m_match = match(path);
    Q_EMIT historyChanged();
    Q_EMIT currentPathChanged();
    // "/" has no table entry, so it is first recorded with an empty screen. The nested call then
    // adds "/WorkItem", leaving both in the history, and goes no deeper.
    if (path == kStartPath)
        open(kHomePath);
}

// A parent entry stays lit on its subpages: "/Dashboard" is contained in
// "/Dashboard/WorkloadStatistics".
bool Router::isHighlighted(const QString &route) const
{
    return m_currentPath.contains(route, Qt::CaseSensitive);
}

QString Router::accountDetailPath(const QString &address)
{
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(address));
    const QString path = QStringLiteral("/AccountManage/") + segment;
    // An empty address returns here, before the first character is read below. For "AddAccount"
    // the match is the literal route, so the code goes on and makes "%41ddAccount".
    if (segment.isEmpty() || match(path).screen == u"AccountDetail")
        return path;
    // An address spelled like a literal sibling route ("AddAccount") would
    // open that route: escaping its first character keeps it a parameter,
    // and matching decodes it back.
    return QStringLiteral("/AccountManage/") + QString::asprintf("%%%02X", segment.at(0).unicode()) + segment.mid(1);
}

} // namespace ovrin
