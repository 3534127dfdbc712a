// Endpoint presets and the environment file on a temporary home.

#include "filewatch.h"
#include "logcapture.h"
#include "services.h"
#include "sizelimits.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

using namespace ovrin;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitForQueue(Endpoints &endpoints)
{
    // The env operations run in order: a load queued last finishes last.
    // Every write takes the writers' lock, so a long queue on a busy machine
    // takes a while; the wait only guards against a queue that never ends.
    bool done = false;
    QObject context;
    endpoints.loadEnv(&context, [&](bool) { done = true; });
    return QTest::qWaitFor([&] { return done; }, 60000);
}

// A valid JSON object of exactly `bytes` bytes: `head` and a padding member.
QByteArray sized(qint64 bytes, const QByteArray &head = QByteArray("{\"pad\":\""))
{
    const QByteArray tail("\"}");
    return head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
}

const QByteArray kDevJson = R"({"console_api":{"target":"http://127.0.0.1:8087","path":"/public/api/"},)"
                            R"("local_api":{"target":"http://192.168.1.102:9091","path":"/api/v1/power/"},)"
                            R"("chain_api":{"target":"http://localhost:8000","path":""}})";

} // namespace

class TestEndpoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<test::TempHome>(); }

    // Every case starts as on a machine that never ran the program.
    void init() { QDir(m_home->filePath(QStringLiteral("ovrin"))).removeRecursively(); }

    void presetsAreIndependentCopies()
    {
        // Without a file both profiles start as copies of the build-time
        // preset; editing the one the settings screen edits changes neither
        // the other nor the preset table.
        QVERIFY(m_services.start(test::TestServices::Origins::AnyPreset));
        Endpoints &endpoints = m_services->endpoints();
        QCOMPARE(endpoints.settingsProfile(), *presetProfile(u"dev"));
        EndpointProfile edited = endpoints.settingsProfile();
        QVERIFY(edited.setTarget("local_api", QStringLiteral("http://127.0.0.1:1")));
        endpoints.setSettingsProfile(edited);
        QCOMPARE(endpoints.settingsProfile().target("local_api"), QStringLiteral("http://127.0.0.1:1"));
        QCOMPARE(endpoints.activeProfile().target("local_api"), QStringLiteral("http://192.168.1.102:9091"));
        QCOMPARE(presetProfile(u"dev")->target("local_api"), QStringLiteral("http://192.168.1.102:9091"));
        QVERIFY(presetProfile(u"test")->service("console_api")->target.isEmpty());
        QCOMPARE(presetProfile(u"prod")->service("local_api")->target, QStringLiteral("http://127.0.0.1:9091"));
        QVERIFY(!presetProfile(u"staging"));
    }

    void firstStartCreatesTheEmptyFolder()
    {
        QVERIFY(m_services.start(test::TestServices::Origins::AnyPreset));
        QVERIFY(QDir(m_home->filePath(QStringLiteral("ovrin"))).exists());
        QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("ovrin/env.json"))));
        QCOMPARE(m_services->endpoints().activeProfile(), *presetProfile(u"dev"));
    }

    void saveWritesTheCompactProfile()
    {
        QVERIFY(m_services.start(test::TestServices::Origins::AnyPreset));
        bool written = false;
        QObject context;
        m_services->endpoints().saveEnv(*presetProfile(u"dev"), &context, [&](bool ok) { written = ok; });
        QTRY_VERIFY(written);
        QCOMPARE(readFile(m_home->filePath(QStringLiteral("ovrin/env.json"))), kDevJson);
    }

    void fileOrderAndExtraMembersSurvive()
    {
        const QByteArray custom =
            R"({"local_api":{"path":"/api/v1/power/","target":"http://127.0.0.1:7"},"extra":[1,2],)"
            R"("console_api":{"target":"http://127.0.0.1:8","path":"/public/api/","note":"x"}})";
        QVERIFY(m_home->writeEnv(custom));
        QVERIFY(m_services.start(test::TestServices::Origins::AnyPreset));
        QCOMPARE(m_services->endpoints().activeProfile().service("local_api")->target,
                 QStringLiteral("http://127.0.0.1:7"));
        bool loaded = false;
        QObject context;
        m_services->endpoints().loadEnv(&context, [&](bool ok) { loaded = ok; });
        QTRY_VERIFY(loaded);
        m_services->endpoints().saveEnv(m_services->endpoints().settingsProfile());
        QVERIFY(waitForQueue(m_services->endpoints()));
        QCOMPARE(readFile(m_home->filePath(QStringLiteral("ovrin/env.json"))), custom);
    }

    void fileContents_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("taken"); // becomes the active profile
        QTest::addColumn<bool>("failure"); // "readTextFile env error"
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("null") << QByteArray("null") << false << false;
        QTest::newRow("false") << QByteArray("false") << false << false;
        QTest::newRow("zero") << QByteArray("0") << false << false;
        QTest::newRow("empty text") << QByteArray(R"("")") << false << false;
        QTest::newRow("object") << QByteArray("{}") << true << false;
        QTest::newRow("array") << QByteArray("[]") << true << false;
        QTest::newRow("text") << QByteArray(R"("text")") << true << false;
        QTest::newRow("number") << QByteArray("5") << true << false;
        QTest::newRow("invalid json") << QByteArray("{oops") << false << true;
        QTest::newRow("invalid utf-8") << QByteArray("{\"a\":\"\xff\xfe\"}") << false << true;
        // Valid JSON nested deeper than the parser is let go.
        QTest::newRow("deep nesting") << QByteArray(100000, '[') + QByteArray(100000, ']') << false << true;
        QTest::newRow("nesting just within the limit") << QByteArray(256, '[') + QByteArray(256, ']') << true << false;
        // Files up to the size limit are read, larger ones refused unread.
        QTest::newRow("file at the size limit") << sized(limits().maxEnvFileBytes) << true << false;
        QTest::newRow("file over the size limit") << sized(limits().maxEnvFileBytes + 1) << false << true;
        QTest::newRow("wrong member types") << QByteArray(R"({"local_api":{"target":5,"path":[]}})") << true << false;
    }

    void fileContents()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, taken);
        QFETCH(bool, failure);
        QVERIFY(m_home->writeEnv(content));
        if (failure)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^readTextFile env error")));
        QVERIFY(m_services.start(test::TestServices::Origins::AnyPreset));
        const bool isPreset = m_services->endpoints().activeProfile() == *presetProfile(u"dev");
        QCOMPARE(!isPreset, taken);
        if (taken)
            QVERIFY(!m_services->endpoints().activeProfile().service("local_api"));
        // loadEnv answers no only on a failure, and keeps the profile then.
        const EndpointProfile before = m_services->endpoints().settingsProfile();
        std::optional<bool> answer;
        QObject context;
        if (failure)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^readTextFile env error")));
        m_services->endpoints().loadEnv(&context, [&](bool ok) { answer = ok; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, !failure);
        if (!taken)
            QCOMPARE(m_services->endpoints().settingsProfile(), before);
    }

    void clearRemovesTheFolderWithEverything()
    {
        QVERIFY(m_home->writeEnv(kDevJson));
        QFile other(m_home->filePath(QStringLiteral("ovrin/other.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QVERIFY(m_services.start(test::TestServices::Origins::AnyPreset));
        m_services->endpoints().clearEnv();
        QVERIFY(waitForQueue(m_services->endpoints()));
        // The load after it recreated the empty folder; the files are gone.
        QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("ovrin/env.json"))));
        QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("ovrin/other.txt"))));
    }

    void oversizeFileIsRefusedUnread()
    {
        // A file over the limit: one short line per read, nothing of it taken
        // or logged, and the file left as it is.
        const QByteArray content = sized(
            limits().maxEnvFileBytes + 1,
            "{\"local_api\":{\"target\":\"http://127.0.0.1:2\",\"path\":\"/p/\"},\"pad\":\"");
        QVERIFY(m_home->writeEnv(content));
        test::LogCapture log(
            [](const test::LogCapture::Line &line) {
                return line.type == QtWarningMsg || line.text.startsWith(u"loadEnv");
            },
            false);
        QVERIFY(m_services.start(test::TestServices::Origins::AnyPreset));
        Endpoints &endpoints = m_services->endpoints();
        QCOMPARE(endpoints.activeProfile(), *presetProfile(u"dev"));
        std::optional<bool> answer;
        QObject context;
        endpoints.loadEnv(&context, [&](bool ok) { answer = ok; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!*answer);
        QCOMPARE(endpoints.settingsProfile(), *presetProfile(u"dev"));
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 2); // the start's read and the settings' read
        for (const QString &line : lines) {
            QVERIFY2(line.startsWith(u"readTextFile env error"), qPrintable(line.left(200)));
            QVERIFY2(line.contains(u"larger than"), qPrintable(line.left(200)));
            QVERIFY(line.size() < 500);
        }
        QCOMPARE(readFile(m_home->filePath(QStringLiteral("ovrin/env.json"))), content);
        // A save after it writes the profile the program holds, nothing of the file.
        endpoints.saveEnv(endpoints.settingsProfile());
        QVERIFY(waitForQueue(endpoints));
        QCOMPARE(readFile(m_home->filePath(QStringLiteral("ovrin/env.json"))), kDevJson);
    }

    void saveKeepsToTheSizeLimit_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("written");
        QTest::newRow("a profile at the size limit") << limits().maxEnvFileBytes << true;
        QTest::newRow("a profile a byte over the size limit") << limits().maxEnvFileBytes + 1 << false;
    }

    // The next start reads what a save writes: a profile the reading would
    // refuse is not written, and the file saved before stays whole.
    void saveKeepsToTheSizeLimit()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, written);
        QVERIFY(m_services.start(test::TestServices::Origins::AnyPreset));
        Endpoints &endpoints = m_services->endpoints();
        endpoints.saveEnv(*presetProfile(u"dev"));
        QVERIFY(waitForQueue(endpoints));
        QCOMPARE(readFile(m_home->filePath(QStringLiteral("ovrin/env.json"))), kDevJson);

        const QByteArray big = sized(bytes,
                                     "{\"local_api\":{\"target\":\"http://127.0.0.1:2\",\"path\":\"/p/\"},\"pad\":\"");
        const auto json = parseOrderedJson(big);
        QVERIFY(json);
        const EndpointProfile profile(*json);
        QCOMPARE(profile.toCompactJson().size(), bytes);
        test::LogCapture log([](const test::LogCapture::Line &line) { return line.type == QtWarningMsg; }, false);
        std::optional<bool> answer;
        QObject context;
        endpoints.saveEnv(profile, &context, [&](bool ok) { answer = ok; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, written);
        QCOMPARE(readFile(m_home->filePath(QStringLiteral("ovrin/env.json"))), written ? big : kDevJson);
        const QStringList lines = log.lines();
        if (written) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n').left(300)));
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].startsWith(u"writeTextFile error path: "), qPrintable(lines[0].left(300)));
            QVERIFY2(lines[0].contains(u"no larger than %1 bytes"_qs.arg(limits().maxEnvFileBytes)),
                     qPrintable(lines[0].left(300)));
            // Nor does the refused profile serve requests.
            QCOMPARE(endpoints.activeProfile(), *presetProfile(u"dev"));
        }
        // The next start takes what is there.
        QCOMPARE(EndpointProfile(*parseOrderedJson(readFile(m_home->filePath(QStringLiteral("ovrin/env.json"))))),
                 written ? profile : *presetProfile(u"dev"));
    }

    void interleavedSaveAndClearNeverLeaveHalfAFile()
    {
        QVERIFY(m_services.start(test::TestServices::Origins::AnyPreset));
        EndpointProfile profile = *presetProfile(u"dev");
        // Another reader of the file, all along: it finds the file absent or
        // whole, never present but empty or half written, and the file is
        // never written in place, where such a reader could find it so.
        test::FileWatch watch(m_home->filePath(QStringLiteral("ovrin/env.json")));
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 2) {
                m_services->endpoints().clearEnv();
            } else {
                profile.setTarget("local_api", QStringLiteral("http://127.0.0.1:%1").arg(1000 + i));
                m_services->endpoints().saveEnv(profile);
            }
            // Look at the folder while the queue works: absent, empty, or one whole file.
            if (i % 10 == 0) {
                QCoreApplication::processEvents(); // lets queued file work go on
                QFile file(m_home->filePath(QStringLiteral("ovrin/env.json")));
                if (file.open(QIODevice::ReadOnly)) // absent, or whole
                    QVERIFY(parseOrderedJson(file.readAll()));
            }
        }
        QVERIFY(waitForQueue(m_services->endpoints()));
        const test::FileWatch::Seen seen = watch.stop();
        QVERIFY2(seen.empty == 0 && seen.partial == 0 && seen.writtenInPlace == 0, qPrintable(seen.describe()));
        QVERIFY2(seen.whole > 0 && seen.renamedInto > 0, qPrintable(seen.describe()));
        const QByteArray last = readFile(m_home->filePath(QStringLiteral("ovrin/env.json")));
        QVERIFY(last.contains("http://127.0.0.1:1199")); // the last save (i = 199) acted last
        const QStringList left = QDir(m_home->filePath(QStringLiteral("ovrin"))).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{QStringLiteral("env.json")});
    }

private:
    std::unique_ptr<test::TempHome> m_home;
    test::TestServices m_services;
};

QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
