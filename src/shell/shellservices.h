#pragma once

#include "expected.h"
#include "filescope.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLockFile>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace ovrin::shell {

class RelayManagers;

// ---- HTTP relay -----------------------------------------------------------

struct RelayRequest
{
    QString method; // upper-cased before sending
    QString url; // absolute http or https URL
    QMap<QString, QString> headers; // added to the request
    std::optional<QJsonValue> body; // sent as JSON when given
    int timeoutMs = 0; // 0: no time-out (the relay's own default)
    qint64 maxReplyBytes = 0; // a larger reply body fails; 0: AppConfig::maxReplyBytes
    bool redirectsWithinOrigin = false; // a redirect to another origin fails
};

struct RelayResponse
{
    QString url; // the URL that finally answered
    int status = 0; // HTTP status code
    QMap<QString, QString> headers; // one value per name (lower-case names)
    QMap<QString, QStringList> rawHeaders; // every value of a repeated name
    QString data; // body decoded with the content type's charset, else UTF-8
};

// ---- Home-folder files ----------------------------------------------------

// The home-folder operations as plain calls, for a job on the worker pool
// that takes several of them in a row (ShellServices::homeJob). Each one first
// checks its path exactly as the service of the same name does.
class HomeFolder
{
public:
    HomeFolder(const FileScope &scope, QString home) : m_scope(&scope), m_home(std::move(home)) {}

    [[nodiscard]] Expected<bool> exists(const QString &path) const;
    [[nodiscard]] Expected<Done> makeDir(const QString &path) const;
    [[nodiscard]] Expected<Done> removeDir(const QString &path, bool recursive) const;
    // A file larger than `maxBytes` (when not negative) is a failure.
    [[nodiscard]] Expected<QString> readTextUpTo(const QString &path, qint64 maxBytes) const;
    [[nodiscard]] Expected<Done> writeText(const QString &path, const QString &contents) const;

private:
    const FileScope *m_scope;
    QString m_home;
};

// The services that the user interface calls: the HTTP relay, the home-folder
// files, the version and the command bridge. Every call returns at once; the
// result or the failure text arrives later through the callback, on the main
// thread, in the order in which the work completes. The callback is dropped
// when the context object has been destroyed before the result arrives, or
// when these services are.
//
// The entry point creates one on the main thread once the application object
// exists; its scopes are built from the current user's folders then and stay
// fixed. Qt Core and Qt Network only, so a program without a window links it.
class ShellServices : public QObject
{
    Q_OBJECT

public:
    explicit ShellServices(QObject *parent = nullptr);
    ~ShellServices() override;

    [[nodiscard]] const FileScope &fileScope() const { return m_fileScope; }
    [[nodiscard]] const HttpScope &httpScope() const { return m_httpScope; }
    [[nodiscard]] const QString &home() const { return m_fileScope.folders().home; }

    // Sends one request. The network objects of the request are children of
    // `context`: destroying the context aborts the request and drops the callback.
    void relayRequest(const RelayRequest &request, QObject *context, Callback<RelayResponse> done);

    // relayRequest whose response is first handed to `decode` on the relay's
    // reply thread, where the body is also turned into text: a large reply
    // costs the main thread nothing but its bytes. The reply thread takes one
    // response at a time, in the order in which the exchanges end, so results
    // reach `done` on the main thread in that order too. `decode` must touch
    // nothing that belongs to the main thread.
    template <typename T>
    void relayRequestDecoded(const RelayRequest &request, QObject *context,
                             std::function<Expected<T>(Expected<RelayResponse>)> decode, Callback<T> done)
    {
        sendRelay(request, context,
                  [this, decode = std::move(decode),
                   pending = pendingDelivery(context, std::move(done))](Expected<RelayResponse> response) mutable {
                      post(std::move(pending), decode(std::move(response)));
                  });
    }

    // Runs on the relay's reply thread with the finished exchange.
    using RelayReplyHandler = std::function<void(Expected<RelayResponse>)>;
    // Queues `handler` with `response` on the reply thread (the relay's calls do).
    void toReplyThread(RelayReplyHandler handler, Expected<RelayResponse> response);

    // Home-folder files. Paths are relative to the user's home folder and use
    // "/" as separator.
    void homeExists(const QString &path, QObject *context, Callback<bool> done);
    void homeMakeDir(const QString &path, QObject *context, Callback<Done> done);
    void homeRemoveDir(const QString &path, bool recursive, QObject *context, Callback<Done> done);
    void homeReadText(const QString &path, QObject *context, Callback<QString> done);
    // homeReadText for a file that may be no larger than `maxBytes`: a larger
    // one is a failure, and no more than that is read of it.
    void homeReadTextUpTo(const QString &path, qint64 maxBytes, QObject *context, Callback<QString> done);
    void homeWriteText(const QString &path, const QString &contents, QObject *context, Callback<Done> done);
    // Runs `work` with the home-folder operations in one job on the worker
    // pool, and delivers its result as the services above do: steps that
    // follow one another cost one trip to a worker instead of one each.
    // `work` must touch nothing that belongs to the main thread.
    template <typename T>
    void homeJob(QObject *context, std::function<Expected<T>(const HomeFolder &)> work, Callback<T> done)
    {
        run<T>(
            context, [folder = HomeFolder(m_fileScope, home()), work = std::move(work)] { return work(folder); },
            std::move(done));
    }

    // Runs `work` on the worker pool and delivers its result as the services
    // above do: work on a large reply that would hold up the main thread.
    // `work` must touch nothing that belongs to the main thread.
    template <typename T>
    void workerJob(QObject *context, std::function<Expected<T>()> work, Callback<T> done)
    {
        run<T>(context, std::move(work), std::move(done));
    }

    // Tries once, on the worker pool and without waiting, to take the lock file
    // at the absolute `path`. Answers the held lock (let go when the last copy
    // of it is dropped), or null while another holder, in this program or
    // another, has it. A lock whose program has ended, or older than
    // `staleMs`, is taken over. Fails when the lock file cannot be made.
    void tryLockFile(const QString &path, int staleMs, QObject *context, Callback<std::shared_ptr<QLockFile>> done);

    void appVersion(QObject *context, Callback<QString> done);

    // Runs an application command by name with named arguments.
    void invokeCommand(const QString &name, const QJsonObject &args, QObject *context, Callback<QString> done);

    // Hands `result` to `done` from the main thread's event loop, unless
    // `context` (these services when null) is gone by then.
    template <typename T>
    void deliver(QObject *context, Callback<T> done, Expected<T> result)
    {
        post(pendingDelivery(context, std::move(done)), std::move(result));
    }

private:
    // Sends the request; `handler` gets its outcome on the reply thread.
    void sendRelay(const RelayRequest &request, QObject *context, RelayReplyHandler handler);

    // Runs `work` on the worker pool and delivers its result as deliver() does.
    // The caller's callback and context guard stay on the main thread's side:
    // the worker only moves them, untouched, into the posted call.
    template <typename T>
    void run(QObject *context, std::function<Expected<T>()> work, Callback<T> done)
    {
        m_pool.start([this, work = std::move(work), pending = pendingDelivery(context, std::move(done))]() mutable {
            post(std::move(pending), work());
        });
    }

    // A caller's callback with the guard of its context (these services when
    // null), made on the main thread. Other threads only move it, untouched,
    // into the call that post() queues; only that call, on the main thread,
    // uses it.
    template <typename T>
    struct PendingDelivery
    {
        QPointer<QObject> context;
        Callback<T> done;
    };
    template <typename T>
    std::shared_ptr<PendingDelivery<T>> pendingDelivery(QObject *context, Callback<T> done)
    {
        return std::make_shared<PendingDelivery<T>>(PendingDelivery<T>{context ? context : this, std::move(done)});
    }
    // Hands `result` to the pending callback from the main thread's event
    // loop, unless its context is gone by then. Any thread may call it.
    template <typename T>
    void post(std::shared_ptr<PendingDelivery<T>> pending, Expected<T> result)
    {
        QMetaObject::invokeMethod(
            this,
            [pending = std::move(pending), result = std::move(result)]() mutable {
                if (pending->context && pending->done)
                    pending->done(std::move(result));
            },
            Qt::QueuedConnection);
    }

    FileScope m_fileScope;
    HttpScope m_httpScope;
    QPointer<RelayManagers> m_managers;
    QThreadPool m_pool;
    QThread m_replyThread; // decodes finished replies, one at a time
    QObject *m_replyWorker = nullptr; // lives on m_replyThread
};

} // namespace ovrin::shell
