// Replacing the program's executable: the new file takes its place in one
// rename, the old one is kept, and every failure leaves the old one as it was.

#include "installer.h"
#include "updatetestkit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ovrin;
using namespace ovrin::update;
using namespace ovrin::update::test;

namespace {

// What the program holds before an update, and so what the backup must hold after one.
const QByteArray kOld = fakeExecutable("old program");

// An unreadable file gives a marker text, so it cannot compare equal to an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The mode is set with chmod after writing because the mode of a newly created file depends on the
// umask. A short write counts as failure.
bool write(const QString &path, const QByteArray &data, int mode = 0755)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// Keeps the permission bits together with setuid, setgid and sticky, without the file type. The -1
// on failure equals no real mode. stat follows symbolic links.
int modeOf(const QString &path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Each call builds a new installer, so nothing but the files on disk carries over from one update
// to the next.
Expected<QString> install(const QString &target, const QByteArray &package)
{
    QByteArray copy = package;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ExecutableInstaller(target).install(buffer);
}

// Files in `dir` other than the expected ones: leftovers of a failed install.
QStringList entries(const QString &dir)
{
    // Hidden entries are included so that a temporary file with a leading dot is noticed. The
    // order by name lets the lists be compared directly.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestInstaller : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacesAndKeepsBackup();
    void followsSymlink();
    void failureKeepsOld_data();
    void failureKeepsOld();
};

void TestInstaller::replacesAndKeepsBackup()
{
    QTemporaryDir dir;
    const QString app = dir.filePath("app");
    // The mode differs from the helper's default of 0755, so the check below shows that the new
    // file takes over the old one's permissions.
    QVERIFY(write(app, kOld, 0750));

    const QByteArray v2 = fakeExecutable(QByteArray(3 * 1024 * 1024 + 17, 'n')); // more than one chunk
    const auto first = install(app, v2);
    QVERIFY2(first, qPrintable(first.error()));
    // The canonical path is expected because the temporary folder itself may be reached through a
    // link.
    QCOMPARE(first.value(), QFileInfo(app).canonicalFilePath());
    QCOMPARE(readAll(app), v2);
    QCOMPARE(modeOf(app), 0750);
    QCOMPARE(readAll(ExecutableInstaller::backupPath(app)), kOld);
    QCOMPARE(entries(dir.path()), QStringList({"app", "app.old"}));

    // The next update keeps the version it replaces.
    const QByteArray v3 = fakeExecutable("third");
    QVERIFY(install(app, v3));
    QCOMPARE(readAll(app), v3);
    // There is a single backup: the second update overwrites it, and the first program is gone.
    QCOMPARE(readAll(ExecutableInstaller::backupPath(app)), v2);
    QCOMPARE(entries(dir.path()), QStringList({"app", "app.old"}));
}

// When the target is a link, the file it points to is replaced and the link stays. The backup
// lands beside the real file, not beside the link.
void TestInstaller::followsSymlink()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString real = dir.filePath("real/app");
    const QString link = dir.filePath("app");
    QVERIFY(write(real, kOld));
    QVERIFY(QFile::link(real, link));

    const QByteArray v2 = fakeExecutable("new");
    const auto result = install(link, v2);
    QVERIFY2(result, qPrintable(result.error()));
    QCOMPARE(result.value(), real);
    // A rename onto the link's own path would have put a regular file in its place.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(link), v2);
    QCOMPARE(readAll(real + ".old"), kOld);
}

// The fault selects the setup in the test below, and the error is a fragment that the message has
// to contain.
void TestInstaller::failureKeepsOld_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::addRow("package not an executable") << "script"
                                               << "not an executable";
    QTest::addRow("empty package") << "empty"
                                   << "empty";
    QTest::addRow("program missing") << "missing"
                                     << "does not exist";
    QTest::addRow("program is a folder") << "folder"
                                         << "not a regular file";
    QTest::addRow("backup cannot be kept") << "backup"
                                           << "backup";
    QTest::addRow("disk refuses the write") << "full"
                                            << "cannot write";
}

void TestInstaller::failureKeepsOld()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString app = dir.filePath("app");
    // At 2 MiB the package is well above the 64 KiB limit used for the full-disk case.
    QByteArray package = fakeExecutable(QByteArray(2 * 1024 * 1024, 'n'));
    if (fault == "script")
        package = "#!/bin/sh\necho hello\n";
    else if (fault == "empty")
        package.clear();
    if (fault == "folder")
        QVERIFY(QDir(dir.path()).mkdir("app"));
    else if (fault != "missing")
        QVERIFY(write(app, kOld));
    if (fault == "backup") {
        // A folder with content where the backup goes cannot be replaced.
        QVERIFY(QDir(dir.path()).mkpath("app.old/inside"));
    }
    // Taken after the setup, so the folder that blocks the backup belongs to the expected state.
    const QStringList before = entries(dir.path());

    // Only a starting value; both branches below assign the real result.
    Expected<QString> result = Expected<QString>::failure({});
    if (fault == "full") {
        // Files may grow to 64 KiB only: the copy fails part-way, as on a full disk.
        struct rlimit old
        {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default this signal ends the process when a file outgrows the limit. Ignored, it lets
        // the write fail with an error that the installer can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
        // without privileges.
        struct rlimit small = old;
        small.rlim_cur = 64 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit holds for the whole process, so the result is only stored here and checked
        // after the limit and the signal handler are back in place.
        result = install(app, package);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    } else {
        result = install(app, package);
    }

    QVERIFY(!result);
    QVERIFY2(result.error().contains(error), qPrintable(result.error()));
    // In the two excluded cases there was no program file to begin with, so there is nothing to
    // compare.
    if (fault != "missing" && fault != "folder") {
        QCOMPARE(readAll(app), kOld);
        QCOMPARE(modeOf(app), 0755);
    }
    QCOMPARE(entries(dir.path()), before); // no temporary file left behind
}

QTEST_GUILESS_MAIN(TestInstaller)
#include "tst_installer.moc"
