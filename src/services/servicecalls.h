#pragma once

#include "reply.h"
#include "request.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace ovrin {

// The requests of one service (node or console) over its target, shared by
// NodeService and ConsoleService. Over the active profile a failure is the
// request layer's (logged as "Error:"); over a given target every failure
// text names where it happened: "node service at http://127.0.0.1:9091,
// get/running/state: timed out".
class ServiceCalls
{
public:
    ServiceCalls(RequestLayer &request, const char *entry, const char *name, RequestTarget target)
        : m_request(request), m_entry(entry), m_name(name), m_target(std::move(target))
    {}

    [[nodiscard]] const RequestTarget &target() const { return m_target; }

    // "node service at http://127.0.0.1:9091, get/running/state"; "(no
    // address)" in place of an empty origin.
    [[nodiscard]] QString where(const char *path) const;

    // One request; hands back the reply value.
    void send(const char *path, const QString &method, QJsonObject body, QObject *context,
              Callback<QJsonValue> done) const;

    // One request whose reply is judged with `check` and its `data` read by `read`.
    template <typename T, typename Read>
    void typed(const char *path, const QString &method, QJsonObject body, ReplyCheck check, Read read, QObject *context,
               ReplyCallback<T> done) const
    {
        const QString prefix = m_target.activeProfile ? QString() : where(path) + QStringLiteral(": ");
        send(path, method, std::move(body), context,
             [check, read = std::move(read), prefix, done = std::move(done)](Expected<QJsonValue> envelope) {
                 done(judgedReply<T>(std::move(envelope), check, read, prefix));
             });
    }

private:
    RequestLayer &m_request;
    const char *m_entry;
    const char *m_name;
    RequestTarget m_target;
};

} // namespace ovrin
