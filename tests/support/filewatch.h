#pragma once

// Watches one file from another thread while a test writes it, as another
// program reading it at any moment would: how often it was found absent,
// whole, present but empty, or present with a part of its content; and,
// through inotify on its folder, how often it was written in place (data
// written or truncated under its own name rather than made whole elsewhere and
// linked or renamed into place),
// which is when a reader could find it empty or half written even if the
// reading thread did not happen to look at that moment.

#include <QString>

#include <atomic>
#include <thread>

namespace ovrin::test {

class FileWatch
{
public:
    // `isWhole` decides whether a non-empty content is complete.
    explicit FileWatch(const QString &path, bool (*isWhole)(const QByteArray &) = nullptr);
    ~FileWatch();
    FileWatch(const FileWatch &) = delete;
    FileWatch &operator=(const FileWatch &) = delete;

    struct Seen
    {
        int absent = 0;
        int whole = 0;
        int empty = 0; // present but empty
        int partial = 0; // present, not empty, not whole
        int writtenInPlace = 0;
        int renamedInto = 0; // linked or renamed into place
        [[nodiscard]] QString describe() const;
    };
    // Stops watching and tells what was seen.
    Seen stop();

private:
    void run();

    const QString m_path;
    bool (*m_isWhole)(const QByteArray &);
    int m_inotify = -1;
    int m_folderWatch = -1;
    std::atomic<bool> m_stop{false};
    Seen m_seen;
    std::thread m_thread;
};

} // namespace ovrin::test
