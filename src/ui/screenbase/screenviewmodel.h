#pragma once

#include "logging.h"
#include "reply.h"
#include "request.h"
#include "services.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <type_traits>
#include <utility>

namespace ovrin {

// What every screen's view-model shares: the services it is handed, its one
// loading with the `loading` flag, and the steps that make up its protocol.
// Requests are sent with requestContext() as their context, so that taking
// the services away (a closing screen) drops every reply still under way.
class ScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of each screen's view-model")
    Q_PROPERTY(ovrin::Services *services READ services WRITE setServices NOTIFY servicesChanged)
    // True from load() until every opening step has ended, however it ended.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit ScreenViewModel(QObject *parent = nullptr);

    [[nodiscard]] Services *services() const { return m_services; }
    // Setting other services, or none, first drops the replies of requests
    // sent so far, and the opening's count with them.
    void setServices(Services *services);

    [[nodiscard]] bool loading() const { return m_loading; }

    // Starts the screen's opening steps (open()), once for a view-model and
    // only while it has services.
    Q_INVOKABLE void load();

Q_SIGNALS:
    void servicesChanged();
    void loadingChanged();

protected:
    // How one step shows in the log, and whether the opening waits for it.
    struct Step
    {
        const char *name; // its label: "<name> in", "<name> res", "<name> data"
        QStringList in = {}; // the values written after "<name> in"
        bool logsIn = true; // writes "<name> in" when it starts
        bool logsReply = false; // writes "<name> res" with every reply that came, good or not
        bool logsData = false; // writes "<name> data" with `data` of a good reply
        bool atOpening = true; // counts towards the opening, which `loading` waits for
    };

    // The screen's opening: starts its steps, without waiting for one before
    // the next.
    virtual void open() = 0;

    // Runs one step: writes its "in" line, sends `send(context, done)` with
    // requestContext(), writes the "res" line when a reply came (none when the
    // request failed), and calls `apply` with the typed value only when the
    // operation's rule found the reply good. An opening step ends after
    // `apply`, so that a step `apply` starts keeps the opening going. A call
    // of the shell's, which answers with a bare Expected, has no reply to
    // write: `apply` takes its value when it succeeded.
    // Ends an opening step when it goes out of scope.
    class StepEnd
    {
    public:
        StepEnd(ScreenViewModel *screen, bool atOpening) : m_screen(screen), m_atOpening(atOpening) {}
        ~StepEnd()
        {
            if (m_atOpening)
                m_screen->openingStepEnded();
        }
        Q_DISABLE_COPY_MOVE(StepEnd)

    private:
        ScreenViewModel *m_screen;
        bool m_atOpening;
    };
    [[nodiscard]] StepEnd endsWith(const Step &step) { return {this, step.atOpening}; }

    template <class Send, class Apply>
    void step(const Step &step, Send &&send, Apply &&apply)
    {
        started(step);
        std::forward<Send>(send)(
            requestContext(), [this, step, apply = std::forward<Apply>(apply)](auto reply) mutable {
                const auto ended = endsWith(step);
                if constexpr (requires { reply.envelope; }) {
                    if (replied(step, reply.envelope) && reply.value)
                        applied(step, reply.envelope.value(), apply, std::move(reply.value.value()));
                } else if (reply) {
                    apply(std::move(reply.value()));
                }
            });
    }
    // The same for a screen whose rule is not the operation's: the reply is
    // good when its envelope passes `check`, and `apply` takes its `data` as
    // received.
    template <class Send, class Apply>
    void step(const Step &step, ReplyCheck check, Send &&send, Apply &&apply)
    {
        started(step);
        std::forward<Send>(send)(requestContext(),
                                 [this, step, check, apply = std::forward<Apply>(apply)](auto reply) mutable {
                                     const auto ended = endsWith(step);
                                     if (!replied(step, reply.envelope))
                                         return;
                                     auto data = judgeReply(reply.envelope.value(), check);
                                     if (data)
                                         applied(step, reply.envelope.value(), apply, std::move(data.value()));
                                 });
    }

    // The sender of a node or console operation for step(): `method`, the
    // typed call, with `arg` put before the context and the callback.
    template <class Service, class T>
    auto call(void (Service::*method)(QObject *, ReplyCallback<T>))
    {
        return [this, method](QObject *context, ReplyCallback<T> done) {
            (serviceOf<Service>().*method)(context, std::move(done));
        };
    }
    template <class Service, class Param, class T, class Arg>
    auto call(void (Service::*method)(Param, QObject *, ReplyCallback<T>), Arg arg)
    {
        return [this, method, arg = std::decay_t<Param>(std::move(arg))](QObject *context, ReplyCallback<T> done) {
            (serviceOf<Service>().*method)(arg, context, std::move(done));
        };
    }

    // Work of the opening that is not a step (a lookup, a job on a worker):
    // started and ended by its owner, from callbacks that go with the
    // request context.
    void openingStepStarted();
    void openingStepEnded();

    // The context object for requests; replaced, with its pending replies,
    // whenever the services change.
    [[nodiscard]] QObject *requestContext() const { return m_requests; }

private:
    void started(const Step &step);
    // Writes the "res" line; false when no reply came.
    bool replied(const Step &step, const Expected<QJsonValue> &envelope);
    template <class Apply, class Value>
    void applied(const Step &step, const QJsonValue &envelope, Apply &apply, Value &&value)
    {
        if (step.logsData)
            qCInfo(lcUi).noquote() << lineOf(step.name, "data", {jsonForLog(replyData(envelope))});
        apply(std::forward<Value>(value));
    }
    template <class Service>
    Service &serviceOf() const
    {
        if constexpr (std::is_same_v<Service, NodeService>)
            return m_services->node();
        else
            return m_services->console();
    }
    static QString lineOf(const char *name, const char *what, const QStringList &values);
    void setLoading(bool loading);

    QPointer<Services> m_services;
    QObject *m_requests = nullptr;
    int m_openingSteps = 0;
    bool m_loading = false;
    bool m_loaded = false;
};

} // namespace ovrin
