#pragma once

// Keeps log lines while it lives, so that tests can check which lines were
// written, how often and in what order.

#include <QByteArray>
#include <QList>
#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace ovrin::test {

class LogCapture
{
public:
    struct Line
    {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    using Filter = std::function<bool(const Line &)>;

    // Keeps the lines `keep` accepts (every line without one). Every message,
    // kept or not, still reaches the handler that was in place before, unless
    // `passOn` is false: then the lines this capture keeps go no further
    // (for floods of debug lines nobody needs to read).
    explicit LogCapture(Filter keep = {}, bool passOn = true);
    // Keeps the lines of one category ("ovrin.ui") that `keep` accepts.
    explicit LogCapture(const char *category, Filter keep = {}, bool passOn = true);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The texts of the kept lines, oldest first.
    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] QList<Line> entries() const;
    // The kept lines equal to `label` or starting with it and a space.
    [[nodiscard]] QStringList withLabel(const QString &label) const;
    // How many lines were kept.
    [[nodiscard]] int count() const;
    // How many kept lines start with `start`.
    [[nodiscard]] int countStartingWith(const QString &start) const;
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // Takes the line when it is wanted; true when it should go no further.
    bool offer(const Line &line);

    QByteArray m_category;
    Filter m_keep;
    bool m_passOn;
    QList<Line> m_lines;
};

// The screens' step lines ("ovrin.ui").
class UiLog : public LogCapture
{
public:
    UiLog() : LogCapture("ovrin.ui") {}
};

} // namespace ovrin::test
