#pragma once

// Collects the screens' diagnostic lines ("ovrin.ui") while it lives, so that
// tests can check which step lines were written and with what.

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace ovrin::test {

class UiLog
{
public:
    UiLog() : m_previous(qInstallMessageHandler(&UiLog::handle)) { current() = this; }
    ~UiLog()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    UiLog(const UiLog &) = delete;
    UiLog &operator=(const UiLog &) = delete;

    const QStringList &lines() const { return m_lines; }
    // The lines that begin with `label` followed by a space or the end.
    QStringList withLabel(const QString &label) const
    {
        QStringList found;
        for (const QString &line : m_lines) {
            if (line == label || line.startsWith(label + u' '))
                found.append(line);
        }
        return found;
    }
    void clear() { m_lines.clear(); }

private:
    static UiLog *&current()
    {
        static UiLog *log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        UiLog *log = current();
        if (log && context.category && qstrcmp(context.category, "ovrin.ui") == 0)
            log->m_lines.append(message);
        if (log && log->m_previous)
            log->m_previous(type, context, message);
    }

    QtMessageHandler m_previous;
    QStringList m_lines;
};

} // namespace ovrin::test
