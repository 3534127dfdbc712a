// `ovrinctl env ...` on a temporary HOME: the file rules of the settings
// screen, writers in several processes taking turns, and a window reading the
// file meanwhile never seeing half of one.

#include "ctlrun.h"
#include "ctlservices.h"
#include "endpoints.h"
#include "envcommands.h"
#include "testsupport.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QtCore/qfloat16.h> // complete, so nlohmann::json can rule it out in QCOMPARE

#include <memory>
#include <optional>
#include <vector>

using json = nlohmann::ordered_json;

class TestCtlEnv : public QObject
{
    Q_OBJECT

private:
    // Runs ovrinctl with the test's HOME.
    QProcess *start(const QStringList &args)
    {
        auto *process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->path());
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(OVRINCTL_EXE), args);
        return process;
    }
    ovrin::test::CtlResult run(const QStringList &args)
    {
        std::unique_ptr<QProcess> p(start(args));
        ovrin::test::CtlResult r;
        if (!p->waitForFinished(30000))
            return r;
        r.exitCode = p->exitCode();
        r.out = p->readAllStandardOutput();
        r.err = p->readAllStandardError();
        return r;
    }
    QByteArray envText() const
    {
        QFile f(m_home->filePath(QStringLiteral("ovrin/env.json")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<ovrin::test::TempHome> m_home;
    ovrin::test::TestServices m_services;

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<ovrin::test::TempHome>(); }
    void init()
    {
        QDir(m_home->filePath(QStringLiteral("ovrin"))).removeRecursively();
        // Only the file is read and written here: nothing is sent to the preset.
        QVERIFY(m_services.start(ovrin::test::TestServices::Origins::AnyPreset));
    }
    void cleanupTestCase() { m_home.reset(); }

    void setNodeKeepsTheRestOfTheFile()
    {
        const QByteArray env =
            R"({"local_api":{"path":"/p/","target":"http://127.0.0.1:1","x":1},"console_api":{"target":"http://127.0.0.1:2","path":"/c/"},"extra":[1]})";
        QVERIFY(m_home->writeEnv(env));
        const auto r = run({QStringLiteral("env"), QStringLiteral("set-node"), QStringLiteral("http://127.0.0.1:7")});
        QCOMPARE(r.exitCode, 0);
        const QByteArray expected =
            R"({"local_api":{"path":"/p/","target":"http://127.0.0.1:7","x":1},"console_api":{"target":"http://127.0.0.1:2","path":"/c/"},"extra":[1]})";
        QCOMPARE(envText(), expected);
    }

    void setConsoleOnAProfileWithoutThatEntry()
    {
        const QByteArray env = R"({"local_api":{"target":"http://127.0.0.1:1","path":"/api/v1/power/"}})";
        QVERIFY(m_home->writeEnv(env));
        const auto r = run({QStringLiteral("env"), QStringLiteral("set-console"), QStringLiteral("http://127.0.0.1:8"),
                            QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 0);
        const json file = json::parse(envText().toStdString());
        QCOMPARE(file["console_api"]["target"], "http://127.0.0.1:8");
        QCOMPARE(file["console_api"]["path"], "/public/api/");
        const json out = json::parse(r.out.toStdString());
        QCOMPARE(out["console"], "http://127.0.0.1:8");
        QCOMPARE(out["node"], "http://127.0.0.1:1");
    }

    void firstSetWritesTheWholePreset()
    {
        const auto r = run(
            {QStringLiteral("env"), QStringLiteral("set-node"), QStringLiteral("http://127.0.0.1:9091")});
        QCOMPARE(r.exitCode, 0);
        const QByteArray text = envText();
        QVERIFY(!text.endsWith('\n'));
        const json file = json::parse(text.toStdString());
        QCOMPARE(file.dump(), text.toStdString()); // compact, order kept
        QCOMPARE(file.begin().key(), "console_api");
        QCOMPARE(file["local_api"]["target"], "http://127.0.0.1:9091");
    }

    void unreadableFileIsLeftAlone()
    {
        QVERIFY(m_home->writeEnv("{not json"));
        const auto set = run({QStringLiteral("env"), QStringLiteral("set-node"), QStringLiteral("http://127.0.0.1:7")});
        QCOMPARE(set.exitCode, 1);
        QVERIFY2(set.err.contains("cannot read"), set.err.constData());
        QCOMPARE(set.err.count('\n'), 1);
        QCOMPARE(envText(), QByteArray("{not json"));
        const auto show = run({QStringLiteral("env"), QStringLiteral("show")});
        QCOMPARE(show.exitCode, 1);
    }

    void resetRemovesTheFolderAndShowsThePreset()
    {
        const QByteArray env = R"({"local_api":{"target":"http://127.0.0.1:1","path":"/api/v1/power/"}})";
        QVERIFY(m_home->writeEnv(env));
        QFile other(m_home->filePath(QStringLiteral("ovrin/other.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        const auto r = run({QStringLiteral("env"), QStringLiteral("reset"), QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("ovrin"))));
        const json out = json::parse(r.out.toStdString());
        QVERIFY(out["file"].is_null());
        QCOMPARE(QString::fromStdString(out["node"].get<std::string>()),
                 ovrin::buildTimePreset().target("local_api").value());
    }

    // Writers in separate processes, each changing one entry: none may undo
    // another's change by writing back what it read before the other wrote.
    void concurrentWritersLoseNoChange()
    {
        const QByteArray env =
            R"({"console_api":{"target":"http://127.0.0.1:2","path":"/public/api/"},"local_api":{"target":"http://127.0.0.1:1","path":"/api/v1/power/"},"chain_api":{"target":"","path":""}})";
        QVERIFY(m_home->writeEnv(env));
        constexpr int kPerSide = 8;
        QStringList nodes, consoles;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < kPerSide; ++i) {
            nodes << QStringLiteral("http://127.0.0.1:%1").arg(1001 + i);
            consoles << QStringLiteral("http://127.0.0.1:%1").arg(2001 + i);
            processes.emplace_back(start({QStringLiteral("env"), QStringLiteral("set-node"), nodes.last()}));
            processes.emplace_back(start({QStringLiteral("env"), QStringLiteral("set-console"), consoles.last()}));
        }
        for (auto &p : processes) {
            QVERIFY(p->waitForFinished(30000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        const json file = json::parse(envText().toStdString());
        QVERIFY2(nodes.contains(QString::fromStdString(file["local_api"]["target"])), file.dump().c_str());
        QVERIFY2(consoles.contains(QString::fromStdString(file["console_api"]["target"])), file.dump().c_str());
    }

    // An env file that cannot be read: showing it and changing it fail with
    // the reason it could not be read, and the file is left alone.
    void unreadableFileGivesItsReason_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("show") << QStringList{QStringLiteral("env"), QStringLiteral("show")};
        QTest::newRow("set-node") << QStringList{QStringLiteral("env"), QStringLiteral("set-node"),
                                                 QStringLiteral("http://127.0.0.1:4321")};
    }

    void unreadableFileGivesItsReason()
    {
        QFETCH(QStringList, command);
        const QString file = m_home->filePath(QStringLiteral("ovrin/env.json"));
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file));
        const auto restore = qScopeGuard([&] { QDir(file).removeRecursively(); });
        const auto r = run(command);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("cannot read " + file.toUtf8()), r.err.constData());
        QVERIFY2(!r.err.contains("no reason given"), r.err.constData());
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(QFileInfo(file).isDir());
    }

    void writerWaitsForTheLock_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("written"); // in the file afterwards; empty: no file
        QTest::newRow("set-node") << QStringList{QStringLiteral("env"), QStringLiteral("set-node"),
                                                 QStringLiteral("http://127.0.0.1:4321")}
                                  << QByteArray("http://127.0.0.1:4321");
        QTest::newRow("reset") << QStringList{QStringLiteral("env"), QStringLiteral("reset")} << QByteArray();
    }

    // While another writer holds the lock, a write waits for it; past its
    // time-out it fails, says why, and leaves the file as it was. Once the
    // lock is free the same write goes through.
    void writerWaitsForTheLock()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, written);
        const QByteArray env =
            R"({"console_api":{"target":"http://127.0.0.1:2","path":"/public/api/"},"local_api":{"target":"http://127.0.0.1:1","path":"/api/v1/power/"},"chain_api":{"target":"","path":""}})";
        QVERIFY(m_home->writeEnv(env));
        QLockFile held(ovrin::Endpoints::envLockPath(m_home->path()));
        QVERIFY(held.tryLock(0));
        const auto waited = run(QStringList{QStringLiteral("--timeout"), QStringLiteral("1")} + command);
        QCOMPARE(waited.exitCode, 1);
        QVERIFY2(waited.err.contains("holds the lock"), waited.err.constData());
        QCOMPARE(waited.err.count('\n'), 1);
        QCOMPARE(envText(), env);
        held.unlock();
        const auto after = run(command);
        QVERIFY2(after.exitCode == 0, after.err.constData());
        if (written.isEmpty())
            QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("ovrin/env.json"))));
        else
            QVERIFY(envText().contains(written));
    }

    // ovrinctl's read-change-write and a window's save at the same moment: the
    // window saves just after ovrinctl has read the file and before it writes.
    // The window's save must wait for the lock and act after ovrinctl, so its
    // profile is the file's in the end; written through the lock, it would be
    // undone by ovrinctl writing back what it read before.
    void windowSaveDuringOvrinctlsChangeIsNotUndone()
    {
        const QByteArray env =
            R"({"console_api":{"target":"http://127.0.0.1:2","path":"/public/api/"},"local_api":{"target":"http://127.0.0.1:1","path":"/api/v1/power/"},"chain_api":{"target":"","path":""}})";
        QVERIFY(m_home->writeEnv(env));
        // ovrinctl's side: its own services over the same home, as its process builds them.
        ovrin::test::TestServices ctlSide;
        QVERIFY(ctlSide.start(ovrin::test::TestServices::Origins::AnyPreset));
        ovrin::ctl::CtlServices ctl(*ctlSide);
        ovrin::Endpoints &window = m_services->endpoints();
        QSignalSpy windowWaits(&window, &ovrin::Endpoints::envLockBusy);
        ovrin::EndpointProfile windowProfile = ovrin::buildTimePreset();
        QVERIFY(windowProfile.setTarget("local_api", QStringLiteral("http://127.0.0.1:11")));
        QVERIFY(windowProfile.setTarget("console_api", QStringLiteral("http://127.0.0.1:22")));
        std::optional<bool> windowSaved;
        std::optional<ovrin::Endpoints::Update> ctlOutcome;
        bool windowWentOn = false;
        ctl.updateEnv(
            [&](ovrin::EndpointProfile read) {
                window.saveEnv(windowProfile, this, [&](bool ok) { windowSaved = ok; });
                // Until the window's save waits for the lock, or has gone through it.
                windowWentOn = QTest::qWaitFor([&] { return !windowWaits.isEmpty() || windowSaved; }, 30000);
                read.setTarget("console_api", QStringLiteral("http://127.0.0.1:33"));
                return read;
            },
            QDeadlineTimer(30000), this,
            [&](ovrin::Endpoints::Update outcome, const ovrin::EndpointProfile &) { ctlOutcome = outcome; });
        QTRY_VERIFY_WITH_TIMEOUT(ctlOutcome && windowSaved, 60000);
        QVERIFY(windowWentOn);
        QCOMPARE(*ctlOutcome, ovrin::Endpoints::Update::Written);
        QVERIFY(*windowSaved);
        QCOMPARE(envText(), windowProfile.toCompactJson());
        QCOMPARE(windowWaits.size(), 1);
    }

    // The window reads the file through the same profile code while ovrinctl
    // writes it again and again: every read finds one whole profile.
    void readerNeverSeesAHalfWrittenFile()
    {
        const QByteArray env =
            R"({"console_api":{"target":"http://127.0.0.1:2","path":"/public/api/"},"local_api":{"target":"http://127.0.0.1:1000","path":"/api/v1/power/"},"chain_api":{"target":"","path":""}})";
        QVERIFY(m_home->writeEnv(env));
        constexpr int kWrites = 30;
        QStringList written{QStringLiteral("http://127.0.0.1:1000")};
        int started = 0;
        bool writersDone = false;
        std::function<void()> nextWriter = [&] {
            if (started == kWrites) {
                writersDone = true;
                return;
            }
            const QString url = QStringLiteral("http://127.0.0.1:%1").arg(1001 + started++);
            written << url;
            QProcess *p = start({QStringLiteral("env"), QStringLiteral("set-node"), url});
            connect(p, &QProcess::finished, this, [&, p](int code) {
                p->deleteLater();
                QCOMPARE(code, 0);
                nextWriter();
            });
        };
        nextWriter();

        int reads = 0;
        int bad = 0;
        QString badText;
        std::function<void()> read = [&] {
            m_services->endpoints().loadEnv(this, [&](bool completed) {
                ++reads;
                const auto target = m_services->endpoints().settingsProfile().target("local_api");
                if (!completed || !target || !written.contains(*target)) {
                    ++bad;
                    badText = target.value_or(QStringLiteral("(none)"));
                }
                if (!writersDone)
                    read();
            });
        };
        read();
        QTRY_VERIFY_WITH_TIMEOUT(writersDone, 120000);
        QVERIFY(reads > kWrites);
        QVERIFY2(
            bad == 0,
            qPrintable(QStringLiteral("%1 of %2 reads saw no whole profile (%3)").arg(bad).arg(reads).arg(badText)));
    }
};

QTEST_GUILESS_MAIN(TestCtlEnv)
#include "tst_ctlenv.moc"
