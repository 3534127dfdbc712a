/*
 * Sets up a session's two service clients and holds two helpers: Join, which runs one callback
 * when a group of steps is done, and lagSeconds, which reads a lag as seconds. A Join is created,
 * gives out a slot for each step and is then armed; the callback runs from arm or from the last
 * slot called, whichever comes later.
 */
#include "session.h"

#include <cmath>

namespace ovrin::ctl {

Session::Session(CtlServices *services, std::optional<ServiceTarget> node, std::optional<ServiceTarget> console,
                 QDeadlineTimer deadline, QObject *parent)
    : QObject(parent),
      m_services(services),
      m_node(std::move(node)),
      m_console(std::move(console)),
      m_deadline(deadline),
      m_nodeService(services->request(), services->targetAt(m_node, deadline, kMaxReplyBytes)),
      m_consoleService(services->request(), services->targetAt(m_console, deadline, kMaxReplyBytes))
{}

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
    // Until armed, a step that finishes before the next slot is taken cannot end the join early.
    // With no slots open, arming runs the callback at once.
    m_armed = true;
    check();
}

void Join::check()
{
    if (m_armed && m_open == 0 && m_all) {
        // Emptied before the call, so a second arm cannot run it again.
        auto all = std::move(m_all);
        m_all = nullptr;
        all();
    }
}

std::optional<double> lagSeconds(const QJsonValue &lag)
{
    // A bare number is in milliseconds: 250 gives 0.25.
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
    // At least one digit must lead, so "-5" and ".5" give nothing.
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
