/*
 * Replaces an installed executable with one streamed from a QIODevice, and clears temporary files
 * that interrupted runs left behind. install() resolves the target, writes the package to a
 * TempFile beside it, keeps the current file through keepBackup(), then commits the temporary file
 * and syncs the folder. That order matters: nothing under the program's or the backup's name
 * changes until the whole package has been written. TempFile and the clean-up share two
 * conventions, the name template and the flock() on an open file, so a change to either has to be
 * made on both sides.
 */
#include "installer.h"

#include "updatelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovrin::update {
namespace {

constexpr qint64 kChunkBytes = 1024 * 1024;

template <typename T>
Expected<T> fail(const QString &why)
{
    return Expected<T>::failure(why);
}

// Reads errno, so it has to run before another library call overwrites the code of the failure
// being reported.
QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Returns false in every case, so a caller can store the message and leave in one statement;
// `error` must not be null.
bool failWith(QString *error, QString text)
{
    *error = std::move(text);
    return false;
}

// The bytes live only as long as the returned array, so a caller that needs the pointer beyond one
// expression has to store the array first.
QByteArray native(const QString &path) { return QFile::encodeName(path); }

bool writeAll(int fd, const char *data, qint64 size)
{
    // write() may accept fewer bytes than asked, so the loop advances by what was taken. On
    // failure errno still describes the write, for the caller's message.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// A file created beside the target under a hidden temporary name, removed
// again unless it was renamed into place.
class TempFile
{
public:
    explicit TempFile(const QString &target)
    {
        const QFileInfo info(target);
        // The file goes in the target's own folder because rename() cannot cross file systems. For
        // /opt/app/tool the template is /opt/app/.tool.update-XXXXXX.
        m_path = native(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                        + QStringLiteral(".update-XXXXXX"));
        // mkstemp() overwrites the six X's in place, so m_path then holds the real name. It
        // creates the file for its owner alone, which is why commit() sets the mode.
        m_fd = ::mkstemp(m_path.data());
        // Held while the file is in use, so that a later start's clean-up
        // leaves it to its writer.
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX | LOCK_NB);
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Covers every early return in install() and keepBackup(): a partly written file goes away
        // with the object.
        if (!m_committed && !m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] QString path() const { return QFile::decodeName(m_path); }

    // Syncs and closes the file, then renames it to `target`.
    bool commit(mode_t mode, const QByteArray &target, QString *error)
    {
        if (::fchmod(m_fd, mode) != 0)
            return failWith(error, QStringLiteral("cannot set the mode of %1: %2").arg(path(), lastError()));
        // Without the sync before the rename, a crash could leave the target's name on a file
        // whose data never reached the disk.
        if (::fsync(m_fd) != 0)
            return failWith(error, QStringLiteral("cannot sync %1: %2").arg(path(), lastError()));
        const int fd = m_fd;
        // Cleared before close(), so that the destructor cannot close the same number again after
        // it may have been reused for another file.
        m_fd = -1;
        if (::close(fd) != 0)
            return failWith(error, QStringLiteral("cannot close %1: %2").arg(path(), lastError()));
        if (::rename(m_path.constData(), target.constData()) != 0)
            return failWith(
                error,
                QStringLiteral("cannot rename %1 to %2: %3").arg(path(), QFile::decodeName(target), lastError()));
        // From here m_path no longer names this file, so the destructor must not unlink it.
        m_committed = true;
        return true;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_committed = false;
};

// Keeps the current executable as `backup`: a second name for the same file
// where the file system allows it, a copy otherwise.
bool keepBackup(const QString &target, const QString &backup, mode_t mode, QString *error)
{
    const QByteArray from = native(target);
    const QByteArray to = native(backup);
    // link() fails when the new name exists, so the previous backup goes first. ENOENT just means
    // there was none.
    if (::unlink(to.constData()) != 0 && errno != ENOENT)
        return failWith(error, QStringLiteral("cannot replace the old backup %1: %2").arg(backup, lastError()));
    // With two names on one file, the later rename over `target` drops only one of them, and the
    // old contents live on under `backup` without any copying.
    if (::link(from.constData(), to.constData()) == 0)
        return true;

    // The copy also goes through a temporary file, so a partial one does not appear under the
    // backup name.
    TempFile copy(backup);
    if (!copy.isOpen())
        return failWith(
            error, QStringLiteral("cannot keep a backup in %1: %2").arg(QFileInfo(backup).absolutePath(), lastError()));
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failWith(error, QStringLiteral("cannot read %1: %2").arg(target, lastError()));
    std::vector<char> buffer(kChunkBytes);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero is the end of the file; a negative count is a read error.
            ok = n == 0;
            break;
        }
        if (!writeAll(copy.fd(), buffer.data(), n)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (!ok)
        return failWith(error, QStringLiteral("cannot copy %1 to %2: %3").arg(target, backup, lastError()));
    return copy.commit(mode, to, error);
}

// A rename is recorded in the folder, so the folder itself needs a sync to make it durable.
// Failures are ignored because the new program is already in place.
void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Escaping makes the dots in a program name match only dots. With `before` as ".tool.update-" and
// an empty `after`, ".tool.update-a1B2c3" matches and ".tool.update-a1B2" does not.
QString leftoverPattern(const QString &before, const QString &after)
{
    return QStringLiteral("^") + QRegularExpression::escape(before) + QStringLiteral("[A-Za-z0-9]{6}")
           + QRegularExpression::escape(after) + QStringLiteral("$");
}

int removeLeftovers(const QString &folder, const QString &namePattern)
{
    const QRegularExpression names(namePattern);
    const uid_t me = ::getuid();
    int removed = 0;
    // QDir::Hidden is needed because the temporary names start with a dot and would otherwise not
    // be listed.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : entries) {
        if (!names.match(name).hasMatch())
            continue;
        const QByteArray path = native(QDir(folder).filePath(name));
        // O_NOFOLLOW refuses a link put there since the listing, and O_NONBLOCK keeps the open
        // from waiting on a FIFO. The checks below then apply to the opened file, not to its name.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st
        {};
        // Only our own regular files, and only those nobody holds: a file
        // still locked belongs to an update under way in another process.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (::unlink(path.constData()) == 0) {
                ++removed;
                qCInfo(lcUpdate).noquote() << "removed" << QFile::decodeName(path) << "left by an earlier update";
            }
        }
        ::close(fd);
    }
    return removed;
}

int ExecutableInstaller::removeLeftovers() const
{
    // The temporary files install() and the backup copy write beside the
    // program: "." + name + ".update-XXXXXX" and "." + name + ".old.update-XXXXXX".
    const QString target = QFileInfo(m_target).canonicalFilePath();
    // The canonical path is empty when the target does not exist, and then there is no folder to
    // search.
    if (target.isEmpty())
        return 0;
    const QFileInfo info(target);
    const QString name = info.fileName();
    // The patterns cannot match the same name, since one needs ".update-" and the other
    // ".old.update-" straight after the program's name, so no file is counted twice.
    return update::removeLeftovers(info.absolutePath(), leftoverPattern(u'.' + name + QStringLiteral(".update-"), {}))
           + update::removeLeftovers(info.absolutePath(),
                                     leftoverPattern(u'.' + name + QStringLiteral(".old.update-"), {}));
}

ExecutableInstaller::ExecutableInstaller(QString target) : m_target(std::move(target)) {}

QString ExecutableInstaller::backupPath(const QString &target) { return target + QStringLiteral(".old"); }

Expected<Done> ExecutableInstaller::canInstall() const
{
    const QString target = QFileInfo(m_target).canonicalFilePath();
    if (target.isEmpty())
        return fail<Done>(QStringLiteral("the program to replace, %1, does not exist").arg(m_target));
    struct stat st
    {};
    if (::stat(native(target).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail<Done>(QStringLiteral("the program to replace, %1, is not a regular file").arg(target));
    const QString folder = QFileInfo(target).absolutePath();
    // Replacing a file by rename needs write and search permission on its folder, not write
    // permission on the file.
    if (::access(native(folder).constData(), W_OK | X_OK) != 0)
        return fail<Done>(QStringLiteral("cannot write in %1: %2").arg(folder, lastError()));
    return Done{};
}

Expected<QString> ExecutableInstaller::install(QIODevice &package)
{
    // Asked again here because the program or its folder may have changed since an earlier check.
    if (auto possible = canInstall(); !possible)
        return fail<QString>(possible.error());
    const QString target = QFileInfo(m_target).canonicalFilePath();
    struct stat st
    {};
    if (::stat(native(target).constData(), &st) != 0)
        return fail<QString>(QStringLiteral("cannot read %1: %2").arg(target, lastError()));
    // Carries over the old file's permission bits and makes sure the owner can read and run the
    // result: 0755 stays 0755, 0644 becomes 0744.
    const mode_t mode = (st.st_mode & 07777) | S_IRUSR | S_IXUSR;

    TempFile temp(target);
    if (!temp.isOpen())
        return fail<QString>(
            QStringLiteral("cannot write in %1: %2").arg(QFileInfo(target).absolutePath(), lastError()));

    std::vector<char> buffer(kChunkBytes);
    // Also marks the first chunk: on Linux the magic bytes are tested while this is still 0, and a
    // first read of under four bytes is refused.
    qint64 total = 0;
    for (;;) {
        const qint64 n = package.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            return fail<QString>(QStringLiteral("reading the package failed: ") + package.errorString());
        if (n == 0)
            break;
#ifdef Q_OS_LINUX
        // A signed package of the wrong kind (an archive, a page) must not
        // take the program's place: it would never start again.
        if (total == 0
            && (n < 4
                || std::memcmp(buffer.data(),
                               "\x7f"
                               "ELF",
                               4)
                       != 0))
            return fail<QString>(QStringLiteral("the package is not an executable program"));
#endif
        if (!writeAll(temp.fd(), buffer.data(), n))
            return fail<QString>(QStringLiteral("cannot write %1: %2").arg(temp.path(), lastError()));
        total += n;
    }
    if (total == 0)
        return fail<QString>(QStringLiteral("the package is empty"));

    QString error;
    // Done only once the package is completely written, so a failed read or write leaves the
    // previous backup untouched.
    if (!keepBackup(target, backupPath(target), mode, &error))
        return fail<QString>(error);
    if (!temp.commit(mode, native(target), &error))
        return fail<QString>(error);
    syncFolder(QFileInfo(target).absolutePath());
    // The resolved path, which differs from m_target when that is a symbolic link.
    return target;
}

} // namespace ovrin::update
