#include "session.h"

#include "operations.h"
#include "request.h"


#include <cmath>

namespace ovrin::ctl {

Session::Session(CtlServices *services, std::optional<ServiceTarget> node, std::optional<ServiceTarget> console,
                 QDeadlineTimer deadline, QObject *parent)
    : QObject(parent),
      m_services(services),
      m_node(std::move(node)),
      m_console(std::move(console)),
      m_deadline(deadline)
{}

QString Session::where(Service service, const QString &path) const
{
    const auto &target = service == Service::Node ? m_node : m_console;
    const QString name = service == Service::Node ? QStringLiteral("node service") : QStringLiteral("console service");
    const QString origin = target ? target->target : QString();
    return QStringLiteral("%1 at %2, %3").arg(name, origin.isEmpty() ? QStringLiteral("(no address)") : origin, path);
}

Callback<QJsonValue> Session::noteFailure(Service service, Callback<QJsonValue> done)
{
    return [this, service, done = std::move(done)](Expected<QJsonValue> reply) {
        if (!reply)
            (service == Service::Node ? m_nodeFailed : m_consoleFailed) = true;
        m_lastReplied = service;
        done(std::move(reply));
    };
}

void Session::call(Service service, const QString &path, const RequestOptions &options, Check check,
                   Callback<QJsonValue> plainDone)
{
    Callback<QJsonValue> done = noteFailure(service, std::move(plainDone));
    const auto &target = service == Service::Node ? m_node : m_console;
    const QString where = this->where(service, path);
    if (!target || target->target.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [done, where] { done(Expected<QJsonValue>::failure(where + QStringLiteral(": no address is set"))); },
            Qt::QueuedConnection);
        return;
    }
    if (m_deadline.hasExpired()) {
        QMetaObject::invokeMethod(
            this, [done, where] { done(Expected<QJsonValue>::failure(where + QStringLiteral(": timed out"))); },
            Qt::QueuedConnection);
        return;
    }
    m_services->fetch(*target, path, options, m_deadline, kMaxReplyBytes, this,
                      [done, where, check](Expected<QJsonValue> reply) {
                          if (!reply)
                              return done(Expected<QJsonValue>::failure(where + QStringLiteral(": ") + reply.error()));
                          auto judged = judgeReply(reply.value(), check);
                          if (!judged)
                              return done(Expected<QJsonValue>::failure(where + QStringLiteral(": ") + judged.error()));
                          done(std::move(judged));
                      });
}

void Session::totalReward(const QJsonValue &address, QObject *context, Callback<QJsonValue> plainDone)
{
    Callback<QJsonValue> done = noteFailure(Service::Console, std::move(plainDone));
    // The revenue lookup judges the whole reply itself; failures keep their reason.
    const auto &target = m_console;
    const QString where = this->where(Service::Console, QLatin1String(operations::console::totalReward));
    if (!target || target->target.isEmpty()) {
        QMetaObject::invokeMethod(
            context,
            [done, where] { done(Expected<QJsonValue>::failure(where + QStringLiteral(": no address is set"))); },
            Qt::QueuedConnection);
        return;
    }
    QJsonObject body;
    body[QStringLiteral("profit_acc")] = address;
    m_services->fetch(*target, QLatin1String(operations::console::totalReward),
                      RequestOptions{QStringLiteral("POST"), body, {}}, m_deadline, kMaxReplyBytes, context,
                      [done, where](Expected<QJsonValue> reply) {
                          if (!reply)
                              return done(Expected<QJsonValue>::failure(where + QStringLiteral(": ") + reply.error()));
                          done(std::move(reply));
                      });
}

std::shared_ptr<Join> Join::create(std::function<void()> all)
{
    auto join = std::make_shared<Join>();
    join->m_all = std::move(all);
    return join;
}

std::function<void()> Join::slot()
{
    ++m_open;
    // The slot keeps the join alive until it has been called; a second call counts nothing.
    return [self = shared_from_this(), called = std::make_shared<bool>(false)] {
        if (*called)
            return;
        *called = true;
        --self->m_open;
        self->check();
    };
}

void Join::arm()
{
    m_armed = true;
    check();
}

void Join::check()
{
    if (m_armed && m_open == 0 && m_all) {
        auto all = std::move(m_all);
        m_all = nullptr;
        all();
    }
}

namespace {

QJsonValue member(const QJsonValue &record, const char *field, const QString &what)
{
    if (!record.isObject())
        throw Failure{QStringLiteral("%1 is not a JSON object").arg(what)};
    const QJsonValue value = record.toObject().value(QLatin1String(field));
    if (value.isUndefined() || value.isNull())
        throw Failure{QStringLiteral("%1 has no `%2`").arg(what, QLatin1String(field))};
    return value;
}

} // namespace

double numberField(const QJsonValue &record, const char *field, const QString &what)
{
    const QJsonValue value = member(record, field, what);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw Failure{QStringLiteral("%1: `%2` is not a number").arg(what, QLatin1String(field))};
    return value.toDouble();
}

QString textField(const QJsonValue &record, const char *field, const QString &what)
{
    const QJsonValue value = member(record, field, what);
    if (!value.isString())
        throw Failure{QStringLiteral("%1: `%2` is not a text").arg(what, QLatin1String(field))};
    return value.toString();
}

QJsonValue shownField(const QJsonValue &record, const char *field, const QString &what)
{
    const QJsonValue value = member(record, field, what);
    if (!value.isString() && !value.isDouble())
        throw Failure{QStringLiteral("%1: `%2` is neither a text nor a number").arg(what, QLatin1String(field))};
    return value;
}

QJsonObject objectOf(const QJsonValue &value, const QString &what)
{
    if (!value.isObject())
        throw Failure{QStringLiteral("%1 is not a JSON object").arg(what)};
    return value.toObject();
}

QJsonArray arrayOf(const QJsonValue &value, const QString &what)
{
    if (!value.isArray())
        throw Failure{QStringLiteral("%1 is not a list").arg(what)};
    return value.toArray();
}

std::optional<double> lagSeconds(const QJsonValue &lag)
{
    if (lag.isDouble())
        return std::isfinite(lag.toDouble()) && lag.toDouble() >= 0 ? std::optional(lag.toDouble() / 1000.0)
                                                                    : std::nullopt;
    if (!lag.isString())
        return std::nullopt;
    // Digits, an optional fraction, then an optional unit, blanks around
    // each. Read by hand: a regular expression would be the only one this
    // program compiles at all.
    const QString text = lag.toString();
    QStringView rest = QStringView(text).trimmed();
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9')
            ++i;
        return i > from;
    };
    if (!digits())
        return std::nullopt;
    if (i < rest.size() && rest[i] == u'.') {
        ++i;
        if (!digits())
            return std::nullopt;
    }
    bool ok = false;
    const double n = rest.first(i).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const QStringView unit = rest.sliced(i).trimmed();
    if (unit.isEmpty() || unit.compare(u"ms", Qt::CaseInsensitive) == 0)
        return n / 1000.0;
    if (unit.compare(u"s", Qt::CaseInsensitive) == 0)
        return n;
    if (unit.compare(u"us", Qt::CaseInsensitive) == 0 || unit.compare(u"µs", Qt::CaseInsensitive) == 0)
        return n / 1e6;
    return std::nullopt;
}

} // namespace ovrin::ctl
