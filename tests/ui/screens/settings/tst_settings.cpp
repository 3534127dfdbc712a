// The System Settings view-model on a temporary home.

#include "endpoints.h"
#include "filewatch.h"
#include "shellservices.h"
#include "systemsettingsviewmodel.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>

using namespace ovrin;

namespace {

// Drives the settings view-model against a real env.json under a temporary home, checking both the
// signals it emits and the bytes it leaves on disk. File work is queued, so a test acts on a
// view-model, calls settle(), and then looks at the file or the captured fields. open() stands for
// a new visit to the screen, which tells saved values apart from those merely held in memory. The
// home lasts for the whole run, while init() empties its ovrin folder and starts the services
// again. The last three tests add a second party on the same file: a watching reader, then a
// holder of the writers' lock.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kCustomNode = "{\"console_api\":{\"target\":\"http://127.0.0.1:8087\",\"path\":\"/public/api/\"},"
                               "\"local_api\":{\"target\":\"http://127.0.0.1:9091\",\"path\":\"/api/v1/power/\"}}";
// A prefix, not a whole file: it pins console_api as the first key, the compact form and the saved
// data origin, and stops before local_api.
const QByteArray kSavedStart = "{\"console_api\":{\"target\":\"http://127.0.0.1:2222\",\"path\":\"/public/api/\"},";
const QByteArray kNoLocal = "{\"console_api\":{\"target\":\"c\",\"path\":\"/\"}}";
const QByteArray kNoConsole = "{\"local_api\":{\"target\":\"n\",\"path\":\"/\"}}";

// What the two fields show after the screen opened.
struct Fields
{
    // Stays empty both when no signal came and when one came with empty text. Where that
    // difference matters, profileMissingEntries counts signals instead.
    QString node;
    QString data;
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // The connections are made before load() so that no signal is missed. The view-model is local:
    // it is gone on return, and its connections to these fields with it.
    Fields open()
    {
        Fields fields;
        SystemSettingsViewModel vm;
        vm.setServices(m_services.get());
        connect(&vm, &SystemSettingsViewModel::nodeUrlChanged, this, [&](const QString &t) { fields.node = t; });
        connect(&vm, &SystemSettingsViewModel::dataUrlChanged, this, [&](const QString &t) { fields.data = t; });
        vm.load();
        settle();
        return fields;
    }

    // Waits until every queued env operation has run.
    void settle()
    {
        // This read queues behind the work already pending, so its callback marks the end of that
        // work. Its result is of no interest and is ignored.
        bool done = false;
        QObject context;
        m_services->endpoints().loadEnv(&context, [&](bool) { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, 120000));
    }

    QString envPath() const { return m_home->filePath(QStringLiteral("ovrin/env.json")); }

    // Declared before the services so that it is destroyed after them: the folder outlives what
    // reads and writes in it.
    std::unique_ptr<test::TempHome> m_home;
    test::TestServices m_services;

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<test::TempHome>(); }

    void init()
    {
        // Runs before each data row too. Without it an env.json left by one test would be read by
        // the next, and firstOpeningShowsThePreset would not see the preset.
        QDir(m_home->filePath(QStringLiteral("ovrin"))).removeRecursively();
        // The screen only reads and writes the file: it sends nothing to the preset.
        QVERIFY(m_services.start(test::TestServices::Origins::AnyPreset));
    }

    void firstOpeningShowsThePreset()
    {
        const Fields fields = open();
        QCOMPARE(fields.node, QStringLiteral("http://192.168.1.102:9091"));
        QCOMPARE(fields.data, QStringLiteral("http://127.0.0.1:8087"));
        // Showing the preset must not write it to disk. open() has already settled, so a save
        // queued by loading would have landed by now.
        QVERIFY(!QFile::exists(envPath()));
    }

    void fileWithCustomNodeOrigin()
    {
        QVERIFY(m_home->writeEnv(kCustomNode));
        QCOMPARE(open().node, QStringLiteral("http://127.0.0.1:9091"));
    }

    void doneLeaveComeBack()
    {
        {
            // The inner scope destroys this view-model before the screen is opened again, so the
            // values read back must come from the file.
            SystemSettingsViewModel vm;
            vm.setServices(m_services.get());
            vm.load();
            settle();
            // As the fields do when typed in.
            vm.setNodeUrl(QStringLiteral("http://127.0.0.1:1111"));
            vm.setDataUrl(QStringLiteral("http://127.0.0.1:2222"));
            // Without arguments done() saves the texts set just above; the form with arguments
            // takes the node first, then the data origin.
            vm.done();
            settle();
        }
        const Fields fields = open();
        QCOMPARE(fields.node, QStringLiteral("http://127.0.0.1:1111"));
        QCOMPARE(fields.data, QStringLiteral("http://127.0.0.1:2222"));
        // The data origin is stored as the target of console_api. The node's part lies past this
        // prefix and was checked through the reopened fields.
        QVERIFY(readFile(envPath()).startsWith(kSavedStart));
    }

    void doneThenReset()
    {
        SystemSettingsViewModel vm;
        vm.setServices(m_services.get());
        Fields fields;
        connect(&vm, &SystemSettingsViewModel::nodeUrlChanged, this, [&](const QString &t) { fields.node = t; });
        connect(&vm, &SystemSettingsViewModel::dataUrlChanged, this, [&](const QString &t) { fields.data = t; });
        // No settle() between the two calls: the save may still be pending when the reset is asked
        // for, and the removal must take effect after it. The reverse order would leave a file
        // behind.
        vm.done(QStringLiteral("http://127.0.0.1:1111"), QStringLiteral("x"));
        // Besides hiding the line, ignoreMessage() fails the test if it never comes, so this also
        // checks that a reset is logged.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^reset ")));
        vm.reset();
        settle();
        QCOMPARE(fields.node, QStringLiteral("http://192.168.1.102:9091"));
        QCOMPARE(fields.data, QStringLiteral("http://127.0.0.1:8087"));
        QVERIFY(!QFile::exists(envPath()));
    }

    void emptyAndOddTextsAreSavedAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   ");
        // The inner quotes have to be escaped on writing, or the file would no longer parse.
        QTest::newRow("not an origin") << QStringLiteral("node please \"quoted\"");
        QTest::newRow("long") << QString(10000, u'x');
    }

    void emptyAndOddTextsAreSavedAsTyped()
    {
        QFETCH(QString, text);
        SystemSettingsViewModel vm;
        vm.setServices(m_services.get());
        vm.done(QStringLiteral("http://127.0.0.1:1"), text);
        settle();
        // Checked twice: first in the file itself, where parsing undoes the escaping, then through
        // a new screen. Nothing may be trimmed, so three spaces come back as three spaces.
        const auto json = parseOrderedJson(readFile(envPath()));
        QVERIFY(json);
        QCOMPARE(QString::fromStdString(json->at("console_api").at("target").get<std::string>()), text);
        QCOMPARE(open().data, text);
    }

    void profileMissingEntries_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("nodeFilled");
        QTest::addColumn<bool>("dataFilled");
        // The flags are not symmetric. Without local_api neither field is filled although
        // console_api is there; without console_api the node still is. So the node is taken first,
        // and a missing entry ends the filling.
        QTest::newRow("no local_api") << kNoLocal << false << false;
        QTest::newRow("no console_api") << kNoConsole << true << false;
        QTest::newRow("array") << QByteArray("[1]") << false << false;
    }

    void profileMissingEntries()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, nodeFilled);
        QFETCH(bool, dataFilled);
        QVERIFY(m_home->writeEnv(file));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^readTextFile env error")));
        SystemSettingsViewModel vm;
        vm.setServices(m_services.get());
        // Spies count emissions, which tells a field that was left alone from one set to empty
        // text.
        QSignalSpy node(&vm, &SystemSettingsViewModel::nodeUrlChanged);
        QSignalSpy data(&vm, &SystemSettingsViewModel::dataUrlChanged);
        vm.load();
        settle();
        QCOMPARE(node.size() == 1, nodeFilled);
        QCOMPARE(data.size() == 1, dataFilled);
        // "Done" keeps what was typed even for an entry the file lacked.
        vm.done(QStringLiteral("http://127.0.0.1:5"), QStringLiteral("http://127.0.0.1:6"));
        settle();
        QCOMPARE(open().node, QStringLiteral("http://127.0.0.1:5"));
    }

    void hammeringDoneAndReset()
    {
        SystemSettingsViewModel vm;
        vm.setServices(m_services.get());
        // Set before the loop, so a failed save at whatever point fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("writeTextFile error")));
        // Another reader of the file, all along: absent or whole, never
        // present but empty or half written, never written in place.
        test::FileWatch watch(envPath());
        // Even rounds save and odd ones reset, 250 of each. The last round is 499, an odd one, so
        // the run must end without a file.
        for (int i = 0; i < 500; ++i) {
            if (i % 2)
                vm.reset();
            else
                vm.done(QStringLiteral("http://127.0.0.1:%1").arg(i), QStringLiteral("http://127.0.0.1:2"));
            // Twenty of the 500 rounds (0, 25, ... 475) let events run; between them the requests
            // pile up faster than they are served.
            if (i % 25 == 0) {
                QCoreApplication::processEvents(); // lets queued file work go on
                QFile file(envPath());
                if (file.open(QIODevice::ReadOnly)) // absent, or whole
                    QVERIFY(parseOrderedJson(file.readAll()));
            }
        }
        settle();
        const test::FileWatch::Seen seen = watch.stop();
        QVERIFY2(seen.empty == 0 && seen.partial == 0 && seen.writtenInPlace == 0, qPrintable(seen.describe()));
        // Guards against an empty success: a watcher that saw no whole file and no rename would
        // also report no bad ones.
        QVERIFY2(seen.whole > 0 && seen.renamedInto > 0, qPrintable(seen.describe()));
        // The last click was "Reset": the folder holds no file.
        QVERIFY(!QFile::exists(envPath()));
    }

    void windowWriteWaitsForAnotherWritersLock_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("Done") << false;
        QTest::newRow("Reset") << true;
    }

    // Another program (ovrinctl) holds the writers' lock: the window's write
    // waits with the event loop running, never writes through the lock, and
    // goes through once the lock is let go, acting after the other writer.
    void windowWriteWaitsForAnotherWritersLock()
    {
        QFETCH(bool, reset);
        QVERIFY(m_home->writeEnv(kCustomNode));
        // The path comes from Endpoints, so this lock is the very one the window's write asks for.
        // It is taken before the view-model acts.
        QLockFile held(Endpoints::envLockPath(m_home->path()));
        QVERIFY(held.tryLock(0));
        SystemSettingsViewModel vm;
        vm.setServices(m_services.get());
        QSignalSpy busy(&m_services->endpoints(), &Endpoints::envLockBusy);
        if (reset) {
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^reset ")));
            vm.reset();
        } else {
            vm.done(QStringLiteral("http://127.0.0.1:1111"), QStringLiteral("http://127.0.0.1:2222"));
        }
        // Until the signal comes, an unchanged file could just mean that the write has not been
        // tried yet.
        QTRY_VERIFY_WITH_TIMEOUT(!busy.isEmpty(), 30000);
        QCOMPARE(readFile(envPath()), kCustomNode);
        // The lock holder writes while the window waits; then lets go.
        const QByteArray other = test::envJson(QStringLiteral("http://127.0.0.1:7"),
                                               QStringLiteral("http://127.0.0.1:8"));
        QVERIFY(m_home->writeEnv(other));
        QCOMPARE(readFile(envPath()), other);
        held.unlock();
        settle();
        // Either way the other writer's ports 7 and 8 must be gone, which shows that the window
        // acted after the lock was released and not before.
        if (reset)
            QVERIFY(!QFile::exists(envPath()));
        else
            QVERIFY(readFile(envPath()).startsWith(kSavedStart));
    }

    void windowWriteGivesUpOnALockNeverLetGo_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("Done logs the failure") << false;
        QTest::newRow("Reset is silent") << true;
    }

    // Past its wait a "Done" fails as any failed save does ("writeTextFile
    // error", the fields keep what was typed) and a "Reset" as any failed
    // removal (silently); the file stays as the lock holder left it.
    void windowWriteGivesUpOnALockNeverLetGo()
    {
        QFETCH(bool, reset);
        QVERIFY(m_home->writeEnv(kCustomNode));
        QLockFile held(Endpoints::envLockPath(m_home->path()));
        QVERIFY(held.tryLock(0));
        // The lock stays held throughout the row, so this limit is what ends the attempt and lets
        // settle() return. QLockFile releases it when `held` goes out of scope.
        m_services->endpoints().setEnvLockWait(200);
        SystemSettingsViewModel vm;
        vm.setServices(m_services.get());
        if (reset) {
            // The pattern "." matches a warning with at least one character, so a warning from the
            // failed removal fails the row.
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^reset ")));
            vm.reset();
        } else {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "^writeTextFile error another program holds the lock")));
            vm.setNodeUrl(QStringLiteral("http://127.0.0.1:1111"));
            vm.done();
        }
        settle();
        QCOMPARE(readFile(envPath()), kCustomNode);
        if (!reset)
            QCOMPARE(vm.nodeUrl(), QStringLiteral("http://127.0.0.1:1111"));
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
