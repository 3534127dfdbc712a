#pragma once

// Internal to the shell services: the long-lived main-thread object that owns
// the scopes and the worker pool and hands results back to callers.

#include "expected.h"
#include "filescope.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace ovrin::shell {

class ShellHost : public QObject
{
    Q_OBJECT

public:
    // The one host, created on first use; must be called on the main thread
    // once the application object exists. It is a child of the application.
    static ShellHost *instance();

    ~ShellHost() override;

    [[nodiscard]] const FileScope &fileScope() const { return m_fileScope; }
    [[nodiscard]] const HttpScope &httpScope() const { return m_httpScope; }
    [[nodiscard]] const QString &home() const { return m_fileScope.folders().home; }

    // Hands `result` to `done` from the main thread's event loop, unless
    // `context` (the host itself when null) is gone by then.
    template <typename T>
    void deliver(QObject *context, Callback<T> done, Expected<T> result)
    {
        QMetaObject::invokeMethod(
                this,
                [ctx = QPointer<QObject>(context ? context : this), done = std::move(done),
                 result = std::move(result)]() mutable {
                    if (ctx && done)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
    }

    // Runs `work` on the worker pool and delivers its result as deliver() does.
    // The caller's callback and context guard stay on the main thread's side:
    // the worker only moves them, untouched, into the posted call.
    template <typename T>
    void run(QObject *context, std::function<Expected<T>()> work, Callback<T> done)
    {
        struct Reply
        {
            QPointer<QObject> context;
            Callback<T> done;
        };
        auto reply = std::make_shared<Reply>(Reply{context ? context : this, std::move(done)});
        m_pool.start([this, work = std::move(work), reply = std::move(reply)]() mutable {
            Expected<T> result = work();
            QMetaObject::invokeMethod(
                    this,
                    [reply = std::move(reply), result = std::move(result)]() mutable {
                        if (reply->context && reply->done)
                            reply->done(std::move(result));
                    },
                    Qt::QueuedConnection);
        });
    }

private:
    explicit ShellHost(QObject *parent);

    FileScope m_fileScope;
    HttpScope m_httpScope;
    QThreadPool m_pool;
};

} // namespace ovrin::shell
