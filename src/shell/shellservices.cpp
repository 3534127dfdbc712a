#include "shellservices.h"

#include "appconfig.h"
#include "shelllog.h"

#include <QCoreApplication>
#include <QThread>

namespace ovrin::shell {

// Defined with the relay.
QPointer<RelayManagers> makeRelayManagers(QObject *parent);

ShellServices::ShellServices(QObject *parent) : QObject(parent)
{
    Q_ASSERT_X(QCoreApplication::instance(), "ShellServices", "the shell services need the application object");
    const AppConfig &config = appConfig();
    m_fileScope = FileScope(config.fileScope, FileScope::systemFolders(config.bundleIdentifier));
    m_httpScope = HttpScope(config.httpScope);
    m_managers = makeRelayManagers(this);
    m_pool.setObjectName(QStringLiteral("ovrin-shell-workers"));
    m_pool.setMaxThreadCount(qMax(4, QThread::idealThreadCount()));
    m_replyThread.setObjectName(QStringLiteral("ovrin-relay-replies"));
    m_replyWorker = new QObject;
    m_replyWorker->moveToThread(&m_replyThread);
    m_replyThread.start();
    qCDebug(lcShell) << "shell services ready, home" << home();
}

ShellServices::~ShellServices()
{
    // Jobs still running post their results to this object; let them finish
    // while it is whole. Their posted calls die with it, undelivered.
    m_pool.clear();
    m_pool.waitForDone();
    // Replies being decoded finish the same way; those still queued are
    // dropped with the worker.
    m_replyThread.quit();
    m_replyThread.wait();
    delete m_replyWorker;
}

void ShellServices::toReplyThread(RelayReplyHandler handler, Expected<RelayResponse> response)
{
    QMetaObject::invokeMethod(
        m_replyWorker,
        [handler = std::move(handler), response = std::move(response)]() mutable { handler(std::move(response)); },
        Qt::QueuedConnection);
}

} // namespace ovrin::shell
