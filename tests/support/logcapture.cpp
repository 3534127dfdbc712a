/*
 * Copies Qt log messages into the captures that want them. A capture joins the registry when built
 * and leaves it when destroyed; in between, handle() turns each message into a Line, lets the
 * captures filter it through offer(), and forwards it unless one of them swallowed it. The
 * registry's mutex guards the list of captures and their kept lines, so the readers lock it and
 * return copies.
 */
#include "logcapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace ovrin::test {

namespace {

// Every capture alive shares one installed handler, which offers each line to
// all of them in turn and hands it on to the handler that was in place before
// the first. Lines may come from any thread.
struct Registry
{
    QMutex mutex;
    QList<LogCapture *> captures;
    QtMessageHandler previous = nullptr;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

LogCapture::LogCapture(Filter keep, bool passOn) : LogCapture(nullptr, std::move(keep), passOn) {}

LogCapture::LogCapture(const char *category, Filter keep, bool passOn)
    : m_category(category), m_keep(std::move(keep)), m_passOn(passOn)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    if (r.captures.isEmpty())
        r.previous = qInstallMessageHandler(&LogCapture::handle);
    r.captures.append(this);
}

LogCapture::~LogCapture()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.captures.removeOne(this);
    if (r.captures.isEmpty()) {
        qInstallMessageHandler(r.previous);
        r.previous = nullptr;
    }
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const Line line{type, QByteArray(context.category), message};
    Registry &r = registry();
    QtMessageHandler previous = nullptr;
    bool swallowed = false;
    {
        QMutexLocker lock(&r.mutex);
        // offer() must stand left of `||`: the other way round, a swallowed line would not be
        // offered to the captures that follow.
        for (LogCapture *capture : std::as_const(r.captures))
            swallowed = capture->offer(line) || swallowed;
        // Copied under the lock, so that the handler can be called without holding it.
        previous = r.previous;
    }
    if (previous && !swallowed)
        previous(type, context, message);
}

bool LogCapture::offer(const Line &line)
{
    if (!m_category.isEmpty() && line.category != m_category)
        return false;
    // The filter runs with the registry's mutex held, and QMutex is not recursive: a filter that
    // calls lines() or count() would deadlock.
    if (m_keep && !m_keep(line))
        return false;
    m_lines.append(line);
    return !m_passOn;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&registry().mutex);
    QStringList texts;
    texts.reserve(m_lines.size());
    for (const Line &line : m_lines)
        texts.append(line.text);
    return texts;
}

QList<LogCapture::Line> LogCapture::entries() const
{
    QMutexLocker lock(&registry().mutex);
    return m_lines;
}

QStringList LogCapture::withLabel(const QString &label) const
{
    QStringList found;
    // lines() takes the mutex and gives it back, so no lock may be held here.
    for (const QString &text : lines()) {
        if (text == label || text.startsWith(label + u' '))
            found.append(text);
    }
    return found;
}

int LogCapture::count() const
{
    QMutexLocker lock(&registry().mutex);
    return int(m_lines.size());
}

int LogCapture::countStartingWith(const QString &start) const
{
    int count = 0;
    for (const QString &text : lines())
        count += text.startsWith(start) ? 1 : 0;
    return count;
}

void LogCapture::clear()
{
    QMutexLocker lock(&registry().mutex);
    m_lines.clear();
}

} // namespace ovrin::test
