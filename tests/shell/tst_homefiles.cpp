// Home-folder services on a temporary home folder: the ".." rule, the file
// scope (symbolic links, hidden files, capitals), and each operation's own
// failures.

#include "asyncresult.h"
#include "shellservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace ovrin;
using namespace ovrin::shell;

namespace {

// Checks the home-folder services by calling them with paths relative to home and then looking at
// the disk with plain Qt or POSIX calls on absolute paths. Blocking wrappers turn the callback
// services into ordinary calls through awaitService; only droppedWithContext calls g_shell itself.
// initTestCase must set HOME before it creates the one ShellServices object that the tests share,
// and init empties both folders, so files never carry over. Failures are told apart by their text:
// the traversal and scope messages in full, system failures mostly by the prefix "path: " and the
// full path.
const QString kTraversal = QStringLiteral("cannot traverse directory, rewrite the path without the use of `../`");
// The refused absolute path follows directly. It is the path as asked for below home, not where a
// link leads: symlinkEscape expects m_home + "/ovrin/env.json".
const QString kScope = QStringLiteral("path not allowed on the configured scope: ");

// A missing file gives a successful result with value false; a failure means the path was refused.
// The lambda may capture path by reference because awaitService calls it before returning.
Expected<bool> exists(const QString &path)
{
    return awaitService<bool>([&](QObject *c, Callback<bool> d) { g_shell->homeExists(path, c, d); });
}
// TestHomeFiles has a slot of the same name, which hides this function inside the class, so the
// tests must write ::makeDir.
Expected<Done> makeDir(const QString &path)
{
    return awaitService<Done>([&](QObject *c, Callback<Done> d) { g_shell->homeMakeDir(path, c, d); });
}
Expected<Done> removeDir(const QString &path, bool recursive)
{
    return awaitService<Done>([&](QObject *c, Callback<Done> d) { g_shell->homeRemoveDir(path, recursive, c, d); });
}
Expected<QString> readText(const QString &path)
{
    return awaitService<QString>([&](QObject *c, Callback<QString> d) { g_shell->homeReadText(path, c, d); });
}
// The limit counts bytes and is inclusive: a file of exactly maxBytes is still read.
Expected<QString> readTextUpTo(const QString &path, qint64 maxBytes)
{
    return awaitService<QString>(
        [&](QObject *c, Callback<QString> d) { g_shell->homeReadTextUpTo(path, maxBytes, c, d); });
}
Expected<Done> writeText(const QString &path, const QString &contents)
{
    return awaitService<Done>([&](QObject *c, Callback<Done> d) { g_shell->homeWriteText(path, contents, c, d); });
}

// An unreadable file gives a marker instead of empty bytes, so a missing file can't pass for an
// empty one in a comparison.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Replaces any old content. The bytes are flushed when f is destroyed, so callers find them on
// disk once this returns.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The mask keeps the permission, set-id and sticky bits and drops the file type. A failed stat
// gives 0, which matches none of the modes expected here.
mode_t modeOf(const QString &path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a test once for each row of its
// _data slot. The moc include at the end of the file is needed because this Q_OBJECT class is
// defined in a .cpp file.
class TestHomeFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void missingFolder();
    void makeDir();
    void removeDirModes();
    void writeAndRead();
    void newFileMode_data();
    void newFileMode();
    void existingFileKeepsMode();
    void failedWriteKeepsOldFile();
    void invalidUtf8_data();
    void invalidUtf8();
    void readUpToALimit_data();
    void readUpToALimit();
    void admission_data();
    void admission();
    void settingsAndDataFolders();
    void symlinkEscape();
    void danglingSymlinkEscape();
    void droppedWithContext();

private:
    // Deletes the whole tree when destroyed. Members are destroyed in reverse order, so m_shell
    // goes before the folders it works on.
    QTemporaryDir m_tmp;
    QString m_home;
    // A sibling of the home folder, used as the place that links and ".." paths try to reach.
    QString m_outside;
    // Owns the services; g_shell only points to this object.
    std::unique_ptr<ShellServices> m_shell;
};

void TestHomeFiles::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Canonical, so that a link in the temporary folder's own path can't make the expected error
    // texts differ from resolved paths.
    const QString root = QFileInfo(m_tmp.path()).canonicalFilePath();
    m_home = root + u"/home"_qs;
    m_outside = root + u"/outside"_qs;
    QVERIFY(QDir().mkpath(m_home));
    QVERIFY(QDir().mkpath(m_outside));
    // The scope is built from these on first use and kept for the run.
    qputenv("HOME", QFile::encodeName(m_home));
    // These variables would take precedence over ~/.config and ~/.local/share, and
    // settingsAndDataFolders relies on those defaults below HOME.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    m_shell = std::make_unique<ShellServices>();
    g_shell = m_shell.get();
}

// Runs before each test function and each data row. removeRecursively deletes a link itself
// without following it, so the links left by the symlink tests don't matter here.
void TestHomeFiles::init()
{
    for (const QString &dir : {m_home, m_outside}) {
        QDir d(dir);
        QVERIFY(d.removeRecursively());
        QVERIFY(QDir().mkpath(dir));
    }
}

void TestHomeFiles::missingFolder()
{
    // Asking about files that are not there is an answer, not a failure.
    for (const QString &path : {u"ovrin"_qs, u"ovrin/env.json"_qs}) {
        const auto r = exists(path);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r.value(), false);
    }
    QVERIFY(putFile(m_home + u"/notes"_qs, "x"));
    QCOMPARE(exists(u"notes"_qs).value(), true);
}

void TestHomeFiles::makeDir()
{
    const auto first = ::makeDir(u"ovrin"_qs);
    QVERIFY2(first.ok(), qPrintable(first.error()));
    QVERIFY(QFileInfo(m_home + u"/ovrin"_qs).isDir());
    QCOMPARE(exists(u"ovrin"_qs).value(), true);

    // Creating a folder that already exists is a failure, not a silent success.
    const auto again = ::makeDir(u"ovrin"_qs);
    QVERIFY(!again.ok());
    QVERIFY2(again.error().startsWith(u"path: "_qs + m_home + u"/ovrin"_qs), qPrintable(again.error()));

    // Exactly one level: a missing parent is a failure, not created.
    const auto deep = ::makeDir(u"ovrin/a/b"_qs);
    QVERIFY(!deep.ok()); // outside the scope as well
    // With ovrin gone, "ovrin/sub" is one level deep in an admitted place but has no parent. The
    // "path: " prefix below shows that the system refused it, not the scope.
    QVERIFY(QDir(m_home).rmdir(u"ovrin"_qs));
    const auto orphan = ::makeDir(u"ovrin/sub"_qs);
    QVERIFY(!orphan.ok());
    QVERIFY2(orphan.error().startsWith(u"path: "_qs + m_home + u"/ovrin/sub"_qs), qPrintable(orphan.error()));
    QVERIFY(!QFileInfo::exists(m_home + u"/ovrin"_qs));
}

void TestHomeFiles::removeDirModes()
{
    QVERIFY(QDir().mkpath(m_home + u"/ovrin/sub/deeper"_qs));
    QVERIFY(putFile(m_home + u"/ovrin/env.json"_qs, "{}"));
    QVERIFY(putFile(m_home + u"/ovrin/sub/deeper/x"_qs, "x"));

    // Without the recursive flag a folder with content is refused, and the content must survive
    // the attempt.
    const auto notEmpty = removeDir(u"ovrin"_qs, false);
    QVERIFY(!notEmpty.ok());
    QVERIFY2(notEmpty.error().startsWith(u"path: "_qs + m_home + u"/ovrin"_qs), qPrintable(notEmpty.error()));
    QVERIFY(QFileInfo::exists(m_home + u"/ovrin/env.json"_qs));

    // The recursive flag must not turn folder removal into file deletion.
    const auto onFile = removeDir(u"ovrin/env.json"_qs, true);
    QVERIFY(!onFile.ok());
    QVERIFY(QFileInfo::exists(m_home + u"/ovrin/env.json"_qs));

    const auto all = removeDir(u"ovrin"_qs, true);
    QVERIFY2(all.ok(), qPrintable(all.error()));
    QVERIFY(!QFileInfo::exists(m_home + u"/ovrin"_qs));

    QVERIFY(QDir(m_home).mkdir(u"empty"_qs));
    QVERIFY(removeDir(u"empty"_qs, false).ok());
    QVERIFY(!QFileInfo::exists(m_home + u"/empty"_qs));

    // The recursive call above has already removed ovrin. Unlike exists, removal treats a missing
    // folder as a failure.
    const auto missing = removeDir(u"ovrin"_qs, true);
    QVERIFY(!missing.ok());
    QVERIFY(missing.error().startsWith(u"path: "_qs));
}

void TestHomeFiles::writeAndRead()
{
    QVERIFY(::makeDir(u"ovrin"_qs).ok());
    // The note holds characters of two, three and four UTF-8 bytes, the last being a surrogate
    // pair in QString. Comparing the raw bytes as well as the text read back catches an encoding
    // error that reading would undo.
    const QString text =
        u"{\"local_api\":{\"target\":\"http://127.0.0.1:9091\"},\"note\":\"\u00fc\u20ac\U0001F600\"}"_qs;
    QVERIFY(writeText(u"ovrin/env.json"_qs, text).ok());
    QCOMPARE(fileBytes(m_home + u"/ovrin/env.json"_qs), text.toUtf8());
    QCOMPARE(readText(u"ovrin/env.json"_qs).value(), text);

    // A shorter text replaces the whole file.
    QVERIFY(writeText(u"ovrin/env.json"_qs, u"{}"_qs).ok());
    QCOMPARE(readText(u"ovrin/env.json"_qs).value(), u"{}"_qs);
    // Hidden files are listed too, so a leftover temporary file would show up beside env.json.
    QCOMPARE(QDir(m_home + u"/ovrin"_qs).entryList(QDir::Files | QDir::Hidden), QStringList{u"env.json"_qs});

    const auto missing = readText(u"ovrin/none.json"_qs);
    QVERIFY(!missing.ok());
    QVERIFY2(missing.error().startsWith(u"path: "_qs + m_home + u"/ovrin/none.json"_qs), qPrintable(missing.error()));

    // The name ovrin passes the scope, so the failure comes from trying to read a folder as a
    // file.
    const auto folder = readText(u"ovrin"_qs);
    QVERIFY(!folder.ok());
    QVERIFY(folder.error().startsWith(u"path: "_qs));

    const auto intoMissingFolder = writeText(u"other/env.json"_qs, u"{}"_qs);
    QVERIFY(!intoMissingFolder.ok());
}

// The expected mode is 0666 with the mask's bits cleared: 0666 & ~027 gives 0640.
void TestHomeFiles::newFileMode_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::addRow("022") << 022 << 0644;
    QTest::addRow("027") << 027 << 0640;
    QTest::addRow("002") << 002 << 0664;
}

void TestHomeFiles::newFileMode()
{
    QFETCH(int, mask);
    QFETCH(int, mode);
    // The umask belongs to the whole process, so it also applies to work done on another thread.
    // It is put back before the checks, because a failed check returns from the function at once.
    const mode_t old = ::umask(mode_t(mask));
    const auto r = writeText(u"new.txt"_qs, u"x"_qs);
    ::umask(old);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(int(modeOf(m_home + u"/new.txt"_qs)), mode);
}

void TestHomeFiles::existingFileKeepsMode()
{
    const QString path = m_home + u"/kept.txt"_qs;
    QVERIFY(putFile(path, "old"));
    // Under the umask 022 a newly created file would get 0644, so 0600 afterwards shows that the
    // old mode was carried over.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    const mode_t old = ::umask(022);
    const auto r = writeText(u"kept.txt"_qs, u"new"_qs);
    ::umask(old);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(int(modeOf(path)), 0600);
    QCOMPARE(fileBytes(path), QByteArray("new"));
}

void TestHomeFiles::failedWriteKeepsOldFile()
{
    // A write that breaks off half-way (here: the file size limit) must leave
    // the old content whole, and no temporary file behind.
    QVERIFY(QDir(m_home).mkdir(u"ovrin"_qs));
    const QString path = m_home + u"/ovrin/env.json"_qs;
    const QByteArray old = R"({"local_api":{"target":"http://127.0.0.1:9091","path":"/api/v1/power/"}})";
    QVERIFY(putFile(path, old));

    struct rlimit saved
    {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // By default SIGXFSZ ends the process. When it is ignored, the write beyond the limit fails
    // with an error that the service can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards without special
    // rights.
    small.rlim_cur = 4096;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    // The text is 65536 one-byte characters, 16 times the limit, so the write can't complete.
    // Limit and handler are restored before the checks, so an early return can't leave them in
    // force.
    const auto r = writeText(u"ovrin/env.json"_qs, QString(64 * 1024, u'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!r.ok());
    // The error must name the file the caller asked for, even if the bytes were going to a
    // temporary one.
    QVERIFY2(r.error().startsWith(u"path: "_qs + path), qPrintable(r.error()));
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(QDir(m_home + u"/ovrin"_qs).entryList(QDir::Files | QDir::Hidden), QStringList{u"env.json"_qs});
}

void TestHomeFiles::invalidUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 0xFF can't occur anywhere in UTF-8.
    QTest::addRow("lone high byte") << QByteArray("{\"a\":\"\xff\"}");
    // 0xE9 opens a three-byte sequence, but the text ends there.
    QTest::addRow("Latin-1 text") << QByteArray("caf\xe9");
    // 0xC3 needs one continuation byte, so a decoder that keeps unfinished state must also report
    // it at the end of the input.
    QTest::addRow("cut-off sequence at the end") << QByteArray("abc\xc3");
    // These bytes would decode to U+D800, a surrogate, which UTF-8 doesn't allow.
    QTest::addRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
    // A two-byte form of "/", which must be written as the single byte 0x2F.
    QTest::addRow("overlong slash") << QByteArray("\xc0\xaf");
}

void TestHomeFiles::invalidUtf8()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(QDir(m_home).mkdir(u"ovrin"_qs));
    QVERIFY(putFile(m_home + u"/ovrin/env.json"_qs, bytes));
    const auto r = readText(u"ovrin/env.json"_qs);
    // Bad bytes fail the whole read; they are not swapped for replacement characters.
    QVERIFY(!r.ok());
    QVERIFY2(r.error().startsWith(u"path: "_qs + m_home + u"/ovrin/env.json"_qs), qPrintable(r.error()));
}

void TestHomeFiles::readUpToALimit_data()
{
    // The reading buffer starts at the file's size as far as it is known,
    // and grows in steps from a few KiB where it is not (a pipe): files of
    // one step, of several, at the limit and past it.
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("taken");
    for (const bool pipe : {false, true}) {
        const char *kind = pipe ? "pipe" : "file";
        QTest::addRow("%s, empty", kind) << pipe << qint64(0) << qint64(100000) << true;
        QTest::addRow("%s, short", kind) << pipe << qint64(300) << qint64(100000) << true;
        QTest::addRow("%s, of several steps under the limit", kind) << pipe << qint64(70001) << qint64(100000) << true;
        QTest::addRow("%s, at the limit", kind) << pipe << qint64(100000) << qint64(100000) << true;
        QTest::addRow("%s, a byte over the limit", kind) << pipe << qint64(100001) << qint64(100000) << false;
        // A limit of 0 is a real limit, not "unlimited": empty content passes and a single byte
        // fails.
        QTest::addRow("%s, limit of no bytes, empty", kind) << pipe << qint64(0) << qint64(0) << true;
        QTest::addRow("%s, limit of no bytes, one byte", kind) << pipe << qint64(1) << qint64(0) << false;
    }
    // 1048576 bytes against a limit of 100000.
    QTest::addRow("file, far over the limit") << false << qint64(1 << 20) << qint64(100000) << false;
}

void TestHomeFiles::readUpToALimit()
{
    QFETCH(bool, pipe);
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(bool, taken);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // The pattern repeats every 23 bytes, which doesn't divide a power-of-two step: 4096 % 23 is
    // 2, so a lost or repeated 4096-byte block shifts the letters and fails the comparison. The
    // letters are ASCII, so bytes and characters count the same.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 23);
    QVERIFY(QDir(m_home).mkdir(u"ovrin"_qs));
    const QString path = m_home + u"/ovrin/env.json"_qs;
    std::thread writer;
    // A reader that stops early leaves the writer with a broken pipe.
    const auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
    // The default action of SIGPIPE would end the test program. The guard puts the old handler
    // back on each way out, including a failed check.
    auto restore = qScopeGuard([oldHandler] { std::signal(SIGPIPE, oldHandler); });
    if (pipe) {
        // Written as the reading goes: the reader never learns the size.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
        // thread. It takes copies of path and bytes. For size 0 it just opens and closes, which
        // gives the reader end of file.
        writer = std::thread([path, bytes] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
            for (qsizetype at = 0; fd >= 0 && at < bytes.size();) {
                // One call may take only part of the bytes, so the loop goes on from `at`. An
                // error, such as the reader having closed its end, stops it.
                const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
                if (n <= 0)
                    break;
                at += n;
            }
            if (fd >= 0)
                ::close(fd);
        });
    } else {
        QVERIFY(putFile(path, bytes));
    }
    const auto r = readTextUpTo(u"ovrin/env.json"_qs, limit);
    // Must come before the checks: a failed check returns, and destroying a thread that is still
    // joinable terminates the program.
    if (writer.joinable())
        writer.join();
    if (taken) {
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error()));
        QCOMPARE(r.value(), QString::fromLatin1(bytes));
    } else {
        QVERIFY(!r.ok());
        // The message carries the absolute path and the limit, not the file's real size.
        QCOMPARE(r.error(), u"path: %1: the file is larger than %2 bytes"_qs.arg(path).arg(limit));
    }
}

void TestHomeFiles::admission_data()
{
    // How a read of `path` ends when ovrin/env.json and .ovrin exist: "ok",
    // the ".." failure, the scope failure naming `resolved`, or a system
    // failure ("path: ...") after the scope let it through.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("resolved");

    QTest::addRow("environment file") << "ovrin/env.json"
                                      << "ok"
                                      << "";
    QTest::addRow("dots and doubled separators") << "./ovrin//./env.json"
                                                 << "ok"
                                                 << "";
    // The scope compares without regard to case, but on a case-sensitive file system no such file
    // exists, so the failure comes from opening it.
    QTest::addRow("capitals pass the scope") << "OVRIN/ENV.JSON"
                                             << "system"
                                             << "";
    // The scope takes in files directly in ovrin, not those in its subfolders.
    QTest::addRow("two levels below home") << "ovrin/sub/env.json"
                                           << "scope"
                                           << "/ovrin/sub/env.json";
    // admission creates this file, so the refusal can't be put down to a missing one.
    QTest::addRow("hidden file in home") << ".ovrin"
                                         << "scope"
                                         << "/.ovrin";
    QTest::addRow("hidden file in ovrin") << "ovrin/.env"
                                          << "scope"
                                          << "/ovrin/.env";
    // An empty path stands for the home folder, so the message ends with m_home and nothing more.
    QTest::addRow("home itself") << ""
                                 << "scope"
                                 << "";
    // Leads back to the very file that the first row reads, yet is refused.
    QTest::addRow("leading parent") << "../home/ovrin/env.json"
                                    << "traversal"
                                    << "";
    QTest::addRow("inner parent") << "ovrin/../../outside/x"
                                  << "traversal"
                                  << "";
    // The rule looks at the ".." in the path as written, not at where the path ends up.
    QTest::addRow("parent that stays inside") << "ovrin/../ovrin/env.json"
                                              << "traversal"
                                              << "";
    // The leading "!" marks a path that admission compares as it stands, without m_home in front.
    QTest::addRow("absolute path outside") << "/etc/passwd"
                                           << "scope"
                                           << "!/etc/passwd";
}

void TestHomeFiles::admission()
{
    QFETCH(QString, path);
    QFETCH(QString, outcome);
    QFETCH(QString, resolved);
    QVERIFY(QDir(m_home).mkdir(u"ovrin"_qs));
    QVERIFY(putFile(m_home + u"/ovrin/env.json"_qs, "{}"));
    QVERIFY(putFile(m_home + u"/.ovrin"_qs, "{}"));

    const auto r = readText(path);
    if (outcome == u"ok") {
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r.value(), u"{}"_qs);
    } else if (outcome == u"traversal") {
        QCOMPARE(r.error(), kTraversal);
    } else if (outcome == u"scope") {
        // "/.ovrin" becomes m_home + "/.ovrin", while "!/etc/passwd" becomes "/etc/passwd".
        const QString full = resolved.startsWith(u'!') ? resolved.mid(1) : m_home + resolved;
        QCOMPARE(r.error(), kScope + full);
    } else {
        QVERIFY(!r.ok());
        QVERIFY2(r.error().startsWith(u"path: "_qs), qPrintable(r.error()));
    }

    // Every service applies the same admission.
    const auto e = exists(path);
    // The "system" row succeeds here although reading failed, because for exists a missing file is
    // an answer.
    QCOMPARE(e.ok(), outcome == u"ok" || outcome == u"system");
    if (outcome == u"traversal")
        QCOMPARE(e.error(), kTraversal);
}

void TestHomeFiles::settingsAndDataFolders()
{
    // The per-user settings and data folders of the bundle are in the scope;
    // their hidden parents are not.
    QVERIFY(QDir().mkpath(m_home + u"/.config/com.ovrin.client"_qs));
    QVERIFY(QDir().mkpath(m_home + u"/.local/share/com.ovrin.client"_qs));
    QVERIFY(writeText(u".config/com.ovrin.client/settings.json"_qs, u"{}"_qs).ok());
    QVERIFY(writeText(u".local/share/com.ovrin.client/state.json"_qs, u"{}"_qs).ok());
    // Admitting the bundle's folder doesn't admit its neighbours in .config.
    QCOMPARE(writeText(u".config/other.json"_qs, u"{}"_qs).error(), kScope + m_home + u"/.config/other.json"_qs);
    QCOMPARE(::makeDir(u".config"_qs).error(), kScope + m_home + u"/.config"_qs);
}

void TestHomeFiles::symlinkEscape()
{
    // ~/ovrin is a link to a folder outside the home folder: nothing in it
    // may be read, written or removed.
    QVERIFY(putFile(m_outside + u"/env.json"_qs, "secret"));
    // The link takes the place of the ovrin folder, so names that are otherwise admitted now lead
    // to m_outside.
    QVERIFY(QFile::link(m_outside, m_home + u"/ovrin"_qs));

    QCOMPARE(readText(u"ovrin/env.json"_qs).error(), kScope + m_home + u"/ovrin/env.json"_qs);
    QCOMPARE(writeText(u"ovrin/env.json"_qs, u"overwritten"_qs).error(), kScope + m_home + u"/ovrin/env.json"_qs);
    QCOMPARE(writeText(u"ovrin/new.json"_qs, u"x"_qs).error(), kScope + m_home + u"/ovrin/new.json"_qs);
    QCOMPARE(exists(u"ovrin/env.json"_qs).error(), kScope + m_home + u"/ovrin/env.json"_qs);
    // The most harmful case: a recursive removal that followed the link would empty the outside
    // folder.
    QCOMPARE(removeDir(u"ovrin"_qs, true).error(), kScope + m_home + u"/ovrin"_qs);

    // An error alone doesn't prove that nothing happened, so the outside folder is checked as
    // well.
    QCOMPARE(fileBytes(m_outside + u"/env.json"_qs), QByteArray("secret"));
    QVERIFY(!QFileInfo::exists(m_outside + u"/new.json"_qs));

    // A file link pointing out of the home folder is refused the same way.
    QVERIFY(QFile::link(m_outside + u"/env.json"_qs, m_home + u"/linked.json"_qs));
    QCOMPARE(readText(u"linked.json"_qs).error(), kScope + m_home + u"/linked.json"_qs);
}

void TestHomeFiles::danglingSymlinkEscape()
{
    // Writing through a link to a missing file would create the file where
    // the link points.
    QVERIFY(QDir(m_home).mkdir(u"ovrin"_qs));
    // The target doesn't exist, so a check that resolves only existing files would miss this link.
    // The refusal has to come from the link itself.
    QVERIFY(QFile::link(m_outside + u"/planted.json"_qs, m_home + u"/ovrin/env.json"_qs));
    QCOMPARE(writeText(u"ovrin/env.json"_qs, u"x"_qs).error(), kScope + m_home + u"/ovrin/env.json"_qs);
    QVERIFY(!QFileInfo::exists(m_outside + u"/planted.json"_qs));
}

void TestHomeFiles::droppedWithContext()
{
    bool called = false;
    auto *context = new QObject;
    // The context is deleted before control returns to the event loop, so an answer queued for it
    // can no longer be delivered. The callbacks refer to the local `called`, which is valid only
    // while this function runs.
    g_shell->homeWriteText(u"late.txt"_qs, u"x"_qs, context, [&](Expected<Done>) { called = true; });
    g_shell->homeExists(u"late.txt"_qs, context, [&](Expected<bool>) { called = true; });
    delete context;
    // The work itself still happens; only the answer is dropped.
    QTRY_VERIFY(QFileInfo::exists(m_home + u"/late.txt"_qs));
    // Waiting for another answer runs the event loop again, which gives a wrongly kept callback a
    // further chance to set `called` before it is checked.
    QVERIFY(exists(u"late.txt"_qs).ok());
    QVERIFY(!called);
}

// Creates a QCoreApplication without any GUI. awaitService needs it for the event loop and to know
// which thread is the main one.
QTEST_GUILESS_MAIN(TestHomeFiles)
#include "tst_homefiles.moc"
