// Home-folder file services: every path is relative to the user's home
// folder, checked for ".." and against the file scope, then served on the
// worker pool.

#include "shelllog.h"
#include "shellservices.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

namespace ovrin::shell {
namespace {

namespace fs = std::filesystem;

fs::path nativePath(const QString &path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString systemFailure(const QString &resolved, const QString &reason)
{
    return QStringLiteral("path: ") + resolved + QStringLiteral(": ") + reason;
}

QString systemFailure(const QString &resolved, const std::error_code &ec)
{
    return systemFailure(resolved, QString::fromStdString(ec.message()));
}

// Steps every service takes first: refuse "..", join with the home folder,
// test against the scope. Gives the resolved path.
Expected<QString> admit(const FileScope &scope, const QString &home, const QString &path)
{
    if (hasParentComponent(path))
        return Expected<QString>::failure(
            QStringLiteral("cannot traverse directory, rewrite the path without the use of `../`"));
    // An absolute path replaces the home folder, as joining paths does; the
    // scope then decides.
    const QString resolved = normalizePath(path.startsWith(u'/') ? path : home + u'/' + path);
    if (!scope.permits(resolved)) {
        qCDebug(lcShell) << "refused by the file scope:" << resolved;
        return Expected<QString>::failure(QStringLiteral("path not allowed on the configured scope: ") + resolved);
    }
    return resolved;
}

// Up to `most` bytes of an open file, in a buffer that grows with what the
// file holds (from its size as far as it is known), not one of `most` bytes
// made up front: a file of a few hundred bytes costs that much, whatever the
// limit. Stops at the end of the file or at a failed read (the file's
// error() tells which).
QByteArray readAtMost(QFile &file, qint64 most)
{
    constexpr qint64 kFirstStep = 4096;
    QByteArray bytes;
    qint64 step = qBound<qint64>(1, qMax(file.size() + 1, kFirstStep), most);
    while (bytes.size() < most) {
        const qsizetype at = bytes.size();
        const qint64 want = qMin(step, most - at);
        bytes.resize(at + qsizetype(want));
        const qint64 got = file.read(bytes.data() + at, want);
        bytes.resize(at + qsizetype(qMax<qint64>(got, 0)));
        if (got <= 0)
            break;
        step = qMin(step * 2, most);
    }
    return bytes;
}

} // namespace

Expected<bool> HomeFolder::exists(const QString &path) const
{
    const Expected<QString> resolved = admit(*m_scope, m_home, path);
    if (!resolved)
        return Expected<bool>::failure(resolved.error());
    // Follows a symbolic link, so a dangling one reports false.
    return QFileInfo::exists(resolved.value());
}

Expected<Done> HomeFolder::makeDir(const QString &path) const
{
    const Expected<QString> resolved = admit(*m_scope, m_home, path);
    if (!resolved)
        return Expected<Done>::failure(resolved.error());
    std::error_code ec;
    if (!fs::create_directory(nativePath(resolved.value()), ec)) {
        // create_directory() reports an existing folder as "nothing to do".
        if (!ec)
            ec = std::make_error_code(std::errc::file_exists);
        return Expected<Done>::failure(systemFailure(resolved.value(), ec));
    }
    return Done{};
}

Expected<Done> HomeFolder::removeDir(const QString &path, bool recursive) const
{
    const Expected<QString> resolved = admit(*m_scope, m_home, path);
    if (!resolved)
        return Expected<Done>::failure(resolved.error());
    const fs::path p = nativePath(resolved.value());
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(p, ec);
    if (ec)
        return Expected<Done>::failure(systemFailure(resolved.value(), ec));
    // A link to a folder is removed as a link (never followed) by the
    // recursive form; anything else that is not a folder is refused.
    const bool link = fs::is_symlink(status);
    if (!fs::is_directory(status) && !(recursive && link))
        return Expected<Done>::failure(
            systemFailure(resolved.value(), std::make_error_code(std::errc::not_a_directory)));
    if (recursive)
        fs::remove_all(p, ec);
    else
        fs::remove(p, ec); // rmdir(): fails on a folder that is not empty
    if (ec)
        return Expected<Done>::failure(systemFailure(resolved.value(), ec));
    return Done{};
}

Expected<QString> HomeFolder::readTextUpTo(const QString &path, qint64 maxBytes) const
{
    const Expected<QString> resolved = admit(*m_scope, m_home, path);
    if (!resolved)
        return resolved;
    QFile file(resolved.value());
    if (!file.open(QIODevice::ReadOnly))
        return Expected<QString>::failure(systemFailure(resolved.value(), file.errorString()));
    // One byte past the limit tells a file over it (also one that grows
    // while it is read, or whose size the file system does not know).
    const QByteArray bytes = maxBytes >= 0 ? readAtMost(file, maxBytes + 1) : file.readAll();
    if (maxBytes >= 0 && bytes.size() > maxBytes)
        return Expected<QString>::failure(
            systemFailure(resolved.value(), QStringLiteral("the file is larger than %1 bytes").arg(maxBytes)));
    if (file.error() != QFileDevice::NoError)
        return Expected<QString>::failure(systemFailure(resolved.value(), file.errorString()));
    // Stateless: a sequence cut off at the end counts as invalid too.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return Expected<QString>::failure(
            systemFailure(resolved.value(), QStringLiteral("the file is not valid UTF-8")));
    return text;
}

Expected<Done> HomeFolder::writeText(const QString &path, const QString &contents) const
{
    const Expected<QString> resolved = admit(*m_scope, m_home, path);
    if (!resolved)
        return Expected<Done>::failure(resolved.error());
    // The new content goes to a temporary file beside the old one and is
    // renamed over it only when completely written, so a failure or a
    // killed process leaves the old file as it was, never an empty or
    // half-written one. A new file gets 0666 less the umask; an existing
    // one keeps its mode.
    QSaveFile file(resolved.value());
    if (!file.open(QIODevice::WriteOnly))
        return Expected<Done>::failure(systemFailure(resolved.value(), file.errorString()));
    const QByteArray bytes = contents.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Expected<Done>::failure(systemFailure(resolved.value(), reason));
    }
    if (!file.commit())
        return Expected<Done>::failure(systemFailure(resolved.value(), file.errorString()));
    return Done{};
}

// Each service is its operation, alone in a job on the worker pool.

void ShellServices::homeExists(const QString &path, QObject *context, Callback<bool> done)
{
    homeJob<bool>(
        context, [path](const HomeFolder &home) { return home.exists(path); }, std::move(done));
}

void ShellServices::homeMakeDir(const QString &path, QObject *context, Callback<Done> done)
{
    homeJob<Done>(
        context, [path](const HomeFolder &home) { return home.makeDir(path); }, std::move(done));
}

void ShellServices::homeRemoveDir(const QString &path, bool recursive, QObject *context, Callback<Done> done)
{
    homeJob<Done>(
        context, [path, recursive](const HomeFolder &home) { return home.removeDir(path, recursive); },
        std::move(done));
}

void ShellServices::homeReadText(const QString &path, QObject *context, Callback<QString> done)
{
    homeReadTextUpTo(path, -1, context, std::move(done));
}

void ShellServices::homeReadTextUpTo(const QString &path, qint64 maxBytes, QObject *context, Callback<QString> done)
{
    homeJob<QString>(
        context, [path, maxBytes](const HomeFolder &home) { return home.readTextUpTo(path, maxBytes); },
        std::move(done));
}

void ShellServices::homeWriteText(const QString &path, const QString &contents, QObject *context, Callback<Done> done)
{
    homeJob<Done>(
        context, [path, contents](const HomeFolder &home) { return home.writeText(path, contents); }, std::move(done));
}

void ShellServices::tryLockFile(const QString &path, int staleMs, QObject *context,
                                Callback<std::shared_ptr<QLockFile>> done)
{
    run<std::shared_ptr<QLockFile>>(
        context,
        [path, staleMs]() -> Expected<std::shared_ptr<QLockFile>> {
            auto lock = std::make_shared<QLockFile>(path);
            lock->setStaleLockTime(staleMs);
            if (lock->tryLock(0))
                return lock;
            if (lock->error() == QLockFile::LockFailedError)
                return std::shared_ptr<QLockFile>();
            return Expected<std::shared_ptr<QLockFile>>::failure(
                systemFailure(path, lock->error() == QLockFile::PermissionError
                                        ? QStringLiteral("no permission to make the lock file")
                                        : QStringLiteral("cannot make the lock file")));
        },
        std::move(done));
}

} // namespace ovrin::shell
