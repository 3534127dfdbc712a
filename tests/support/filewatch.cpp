/*
 * Samples a file in a loop from a background thread and drains the inotify events of its folder
 * before each sample. The constructor starts the thread, which alone updates the counts and takes
 * no lock; stop() joins it before reading them, and the destructor goes through stop() too. Each
 * pass puts the file in one of four states, while events feed two separate counters, so the two
 * groups need not add up alike.
 */
#include "filewatch.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovrin::test {

namespace {

// The default test for whole content: JSON cut short leaves a parse error, so a half-written
// object counts as partial.
bool parsesAsJson(const QByteArray &text)
{
    QJsonParseError error{};
    QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError;
}

} // namespace

QString FileWatch::Seen::describe() const
{
    return QStringLiteral("absent %1, whole %2, empty %3, partial %4; written in place %5, renamed into place %6")
        .arg(absent)
        .arg(whole)
        .arg(empty)
        .arg(partial)
        .arg(writtenInPlace)
        .arg(renamedInto);
}

FileWatch::FileWatch(const QString &path, bool (*isWhole)(const QByteArray &))
    : m_path(path), m_isWhole(isWhole ? isWhole : &parsesAsJson)
{
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

FileWatch::~FileWatch() { stop(); }

FileWatch::Seen FileWatch::stop()
{
    // The join must come before the close and the copy of m_seen, since run() uses both. A second
    // call skips both steps and returns the same counts.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_inotify >= 0) {
        ::close(m_inotify);
        m_inotify = -1;
    }
    return m_seen;
}

void FileWatch::run()
{
    const QFileInfo info(m_path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    alignas(inotify_event) char events[16384];
    while (!m_stop) {
        // The folder may go and come back: watch it again whenever it is there.
        if (m_inotify >= 0 && m_folderWatch < 0)
            m_folderWatch = inotify_add_watch(m_inotify, folder.constData(),
                                              IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE_SELF);
        for (;;) {
            const ssize_t n = m_inotify >= 0 ? ::read(m_inotify, events, sizeof events) : -1;
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(events + at);
                // len covers the name with its padding, so a 16-byte header with a len of 16 moves
                // on by 32 bytes.
                at += ssize_t(sizeof(inotify_event) + e->len);
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF)) {
                    // The kernel drops the watch along with the folder; -1 makes the next pass try
                    // to add one again.
                    m_folderWatch = -1;
                    continue;
                }
                if (!e->len || name != e->name)
                    continue;
                // Data written under the file's own name (a truncation is one
                // too). A file made whole elsewhere and linked or renamed into
                // place shows only as created or moved there.
                if (e->mask & IN_MODIFY)
                    ++m_seen.writtenInPlace;
                else if (e->mask & (IN_MOVED_TO | IN_CREATE))
                    ++m_seen.renamedInto;
            }
        }
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            ++m_seen.absent;
            continue;
        }
        const QByteArray text = file.readAll();
        // Emptiness is tested first, so m_isWhole is never handed empty text.
        if (text.isEmpty())
            ++m_seen.empty;
        else if (m_isWhole(text))
            ++m_seen.whole;
        else
            ++m_seen.partial;
    }
}

} // namespace ovrin::test
