/*
 * Passes one service's requests to the request layer and words their failures. For a given target,
 * local checks run first, and a request that passes them has its later error prefixed with the
 * same location text.
 */
#include "servicecalls.h"

#include <QPointer>

namespace ovrin {

QString ServiceCalls::where(const char *path) const
{
    const QString &origin = m_target.service.target;
    return QStringLiteral("%1 at %2, %3")
        .arg(QLatin1String(m_name), origin.isEmpty() ? QStringLiteral("(no address)") : origin, QLatin1String(path));
}

void ServiceCalls::send(const char *path, const QString &method, QJsonObject body, QObject *context,
                        Callback<QJsonValue> done) const
{
    const RequestOptions options{method, std::move(body), {}};
    // The callback goes through unwrapped here, so the address and deadline checks below apply
    // only to a given target.
    if (m_target.activeProfile)
        return m_request.fetch(m_entry, m_target, QLatin1String(path), options, context, std::move(done));
    const QString where = this->where(path);
    // Failures found before anything is sent still reach the caller later,
    // never from inside the call that started the request.
    auto failLater = [context, &done](QString error) {
        // This moves the callback out, so only one failure can be reported: each use below returns
        // before the fetch that also needs `done`. Qt drops the queued call if `context` is
        // destroyed first.
        QMetaObject::invokeMethod(
            context, [done = std::move(done), error] { done(Expected<QJsonValue>::failure(error)); },
            Qt::QueuedConnection);
    };
    if (m_target.service.target.isEmpty())
        return failLater(where + QStringLiteral(": no address is set"));
    if (m_target.deadline.hasExpired())
        return failLater(where + QStringLiteral(": timed out"));
    m_request.fetch(m_entry, m_target, QLatin1String(path), options, context,
                    [where, done = std::move(done)](Expected<QJsonValue> reply) {
                        if (!reply)
                            return done(Expected<QJsonValue>::failure(where + QStringLiteral(": ") + reply.error()));
                        done(std::move(reply));
                    });
}

} // namespace ovrin
