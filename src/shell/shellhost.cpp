#include "shellhost_p.h"

#include "appconfig.h"
#include "shelllog.h"
#include "shellservices.h"

#include <QCoreApplication>
#include <QThread>

namespace ovrin::shell {

ShellHost *ShellHost::instance()
{
    static QPointer<ShellHost> host;
    auto *app = QCoreApplication::instance();
    Q_ASSERT_X(app, "ShellHost", "the shell services need the application object");
    Q_ASSERT_X(QThread::currentThread() == app->thread(), "ShellHost",
               "the shell services are called on the main thread");
    if (!host)
        host = new ShellHost(app);
    return host;
}

ShellHost::ShellHost(QObject *parent) : QObject(parent)
{
    const AppConfig &config = appConfig();
    m_fileScope = FileScope(config.fileScope, FileScope::systemFolders(config.bundleIdentifier));
    m_httpScope = HttpScope(config.httpScope);
    m_pool.setObjectName(QStringLiteral("ovrin-shell-workers"));
    m_pool.setMaxThreadCount(qMax(4, QThread::idealThreadCount()));
    qCDebug(lcShell) << "shell services ready, home" << home();
}

ShellHost::~ShellHost()
{
    // Jobs still running post their results to this object; let them finish
    // while it is whole. Their posted calls die with it, undelivered.
    m_pool.clear();
    m_pool.waitForDone();
}

void buildScopes()
{
    ShellHost::instance();
}

} // namespace ovrin::shell
