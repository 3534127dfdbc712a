// The whole update check against a loopback feed: which offers are made, what
// the questions say, what gets installed, and that every failure installs
// nothing, asks nothing more and writes exactly one log line.

#include "hostilepeer.h"
#include "installer.h"
#include "logcapture.h"
#include "updatecheck.h"
#include "updatetestkit.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <optional>

#include <sys/file.h>

using namespace ovrin;
using namespace ovrin::update;
using namespace ovrin::update::test;

namespace {

// The update check's lines ("ovrin.update"), kept from the first test on.
std::optional<ovrin::test::LogCapture> g_updateLog;
// Dereferences the optional without a check, so it may be called only between initTestCase() and
// cleanupTestCase(). Lines from an earlier test are gone because init() clears the log.
QList<ovrin::test::LogCapture::Line> updateLines() { return g_updateLog->entries(); }

// Answers the check's questions in place of the user, in order; a question
// past the list is answered no. Answers arrive later, as a dialog's would.
class FakeAsker : public UpdateAsker
{
public:
    struct Question
    {
        QString title;
        QString message;
    };

    // The answer at index n belongs to question n, so {true, false} accepts the install and turns
    // down the restart.
    explicit FakeAsker(QList<bool> answers = {}) : m_answers(std::move(answers)) {}

    // Records the question at once but replies through a zero timer. The check therefore goes on
    // from the event loop, after ask() has returned, which means a test needs a running event loop
    // to get past a question.
    void ask(const QString &title, const QString &message, std::function<void(bool)> answer) override
    {
        questions.append({title, message});
        // The question has already been appended, so size() - 1 is its own index: the first
        // question reads entry 0. value() yields false past the end of the list instead of
        // asserting.
        const bool yes = m_answers.value(questions.size() - 1, false);
        // The lambda owns the callback and a copy of the answer and does not capture this, so the
        // reply does not touch the asker when it fires.
        QTimer::singleShot(0, [answer = std::move(answer), yes] { answer(yes); });
    }

    QList<Question> questions;

private:
    QList<bool> m_answers;
};

// What the installed program contains before each test. expectNothingInstalled() compares the file
// with it byte for byte, and a good install must leave the same bytes in the backup.
const QByteArray kOldProgram = fakeExecutable("version 0.0.1");
// The path that the template in settings() gives once target, arch and current version are filled
// in. Change it together with those settings, or the server has no route for the feed.
const QString kFeedPath = QStringLiteral("/linux/x86_64/0.0.1");

} // namespace

// Drives a real UpdateCheck with a fake asker, a loopback server and two temporary folders. A test
// takes settings() and options(), bends what it needs, registers its routes and calls run().
// Functions ending in _data supply the rows for the test of the same name, and init() and
// cleanup() surround every row, so rows share nothing but the key and the log capture.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void versions_data();
    void versions();
    void installsGoodPackage_data();
    void installsGoodPackage();
    void failures_data();
    void failures();
    void disabledSendsNothing_data();
    void disabledSendsNothing();
    void hostileFeed_data();
    void hostileFeed();
    void plainHttpFeedOffThisMachine_data();
    void plainHttpFeedOffThisMachine();
    void removesLeftoversOfEarlierRuns();
    void destroyedWhileDownloading();

private:
    UpdateSettings settings() const;
    QByteArray feed(const QString &version, const QString &url, const QByteArray &signature,
                    bool platforms = false) const;
    UpdateCheck::Options options();
    UpdateCheck::Outcome run(UpdateCheck &check);
    void expectNothingInstalled();

    // Created once with the test object. settings() hands its public half to the check, so a
    // package signed with it verifies unless a test changes the key, the signature or the bytes.
    TestKey m_key;
    // Replaced before every row, which is why tests can compare hits() with absolute numbers.
    std::unique_ptr<FeedServer> m_server;
    // Holds just the program to be replaced. It is separate from the download folder so that files
    // left behind by either step can be told apart.
    std::unique_ptr<QTemporaryDir> m_installDir;
    std::unique_ptr<QTemporaryDir> m_downloadDir;
    QString m_app;
    // Programs the check asked to restart, in order. Nothing is really started.
    QStringList m_restarts;
};

// The capture spans the whole run rather than one test, and init() empties it between rows.
void TestUpdateCheck::initTestCase() { g_updateLog.emplace("ovrin.update"); }
void TestUpdateCheck::cleanupTestCase() { g_updateLog.reset(); }

// Builds a fresh world for a row. If a QVERIFY in here fails, Qt Test does not go on to run the
// test function.
void TestUpdateCheck::init()
{
    g_updateLog->clear();
    m_restarts.clear();
    m_server = std::make_unique<FeedServer>();
    // Assigning a new folder object destroys the previous one, and QTemporaryDir deletes its
    // folder with it.
    m_installDir = std::make_unique<QTemporaryDir>();
    m_downloadDir = std::make_unique<QTemporaryDir>();
    m_app = m_installDir->filePath("ovrin-node-client");
    QFile app(m_app);
    QVERIFY(app.open(QIODevice::WriteOnly));
    app.write(kOldProgram);
    app.close();
    QVERIFY(app.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Stops the server after each row. The folders stay until the next init() replaces them or the
// test object goes away.
void TestUpdateCheck::cleanup() { m_server.reset(); }

// A configuration with which a check succeeds. It reads m_server, so it is valid only after init()
// has run.
UpdateSettings TestUpdateCheck::settings() const
{
    UpdateSettings s;
    s.active = true;
    s.productName = QStringLiteral("ovrin-node-client");
    s.version = QStringLiteral("0.0.1");
    // The check fills in the placeholders itself. With the values below, the request path becomes
    // /linux/x86_64/0.0.1, which is kFeedPath.
    s.feedTemplate = m_server->origin() + QStringLiteral("/{{target}}/{{arch}}/{{current_version}}");
    s.publicKey = m_key.publicKeySetting();
    s.target = QStringLiteral("linux");
    s.arch = QStringLiteral("x86_64");
    return s;
}

// Builds the feed reply in one of two layouts: with platforms the package sits in an entry named
// target-arch, without it url and signature are top-level members. The signature is passed in raw
// and encoded as base64 here, so callers must not encode it first.
QByteArray TestUpdateCheck::feed(const QString &version, const QString &url, const QByteArray &signature,
                                 bool platforms) const
{
    const QJsonObject package{{"url", url}, {"signature", QString::fromLatin1(signature.toBase64())}};
    QJsonObject root{{"version", version}, {"notes", "Notes of " + version}, {"pub_date", "2024-05-01T12:00:00Z"}};
    if (platforms) {
        // The darwin entry is a decoy. A check that picked it would get an unresolvable address
        // and a signature that cannot be parsed.
        root.insert("platforms", QJsonObject{{"darwin-x86_64",
                                              QJsonObject{{"url", "https://example.invalid/mac"}, {"signature", "x"}}},
                                             {"linux-x86_64", package}});
    } else {
        root.insert("url", url);
        // Taken from the package object, so both layouts carry the same encoded text.
        root.insert("signature", package.value("signature"));
    }
    return QJsonDocument(root).toJson();
}

// Options for a check that works in the temporary folders. Tests of a timeout or a limit shorten
// the value on their own copy.
UpdateCheck::Options TestUpdateCheck::options()
{
    UpdateCheck::Options o;
    o.feedTimeoutMs = 5000;
    o.stallTimeoutMs = 5000;
    o.downloadFolder = m_downloadDir->path();
    o.installer = std::make_shared<ExecutableInstaller>(m_app);
    // Stands in for launching the program: it notes the path and reports success. It captures
    // this, so the options must not outlive the test object.
    o.restart = [this](const QString &program) {
        m_restarts.append(program);
        return true;
    };
    return o;
}

// Starts the check and spins the event loop until it finishes, for at most 20 seconds. A timeout
// gives Pending, which no caller expects, so the caller's QCOMPARE reports it.
UpdateCheck::Outcome TestUpdateCheck::run(UpdateCheck &check)
{
    // The spy must exist before start(), or a finish signalled from within start() would be
    // missed.
    QSignalSpy finished(&check, &UpdateCheck::finished);
    check.start();
    // A check that has already finished must not be waited for: wait() looks for a further signal
    // and would run into its timeout.
    if (finished.isEmpty() && !finished.wait(20000))
        return UpdateCheck::Outcome::Pending;
    return check.outcome();
}

// Checks that the program is untouched, with no backup, no stray file and no restart. A failing
// check in here returns from this helper alone; the failure is recorded, but the calling test
// carries on.
void TestUpdateCheck::expectNothingInstalled()
{
    QFile app(m_app);
    QVERIFY(app.open(QIODevice::ReadOnly));
    QCOMPARE(app.readAll(), kOldProgram);
    QVERIFY(!QFile::exists(ExecutableInstaller::backupPath(m_app)));
    // Hidden files are listed too because the installer's temporary names begin with a dot, as in
    // .ovrin-node-client.update-a1B2c3.
    QCOMPARE(QDir(m_installDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ovrin-node-client"});
    QVERIFY(m_restarts.isEmpty());
}

void TestUpdateCheck::versions_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("offer");
    QTest::addRow("same version") << "0.0.1" << false;
    QTest::addRow("lower version") << "0.0.0" << false;
    // By semantic versioning a pre-release comes before its release, so 0.0.1-rc.1 is older than
    // the running 0.0.1.
    QTest::addRow("pre-release of the running version") << "0.0.1-rc.1" << false;
    // Build metadata after the plus sign does not count when versions are ordered, so this equals
    // 0.0.1.
    QTest::addRow("same version, other build") << "0.0.1+nightly.5" << false;
    QTest::addRow("higher version") << "0.0.2" << true;
    // The minor number decides first: 0.1.0-beta.2 is above 0.0.1 although it is itself a
    // pre-release.
    QTest::addRow("pre-release of a higher version") << "0.1.0-beta.2" << true;
}

// Serves a valid, signed package in every row, so the version alone decides whether a question is
// asked.
void TestUpdateCheck::versions()
{
    QFETCH(QString, offered);
    QFETCH(bool, offer);
    const QByteArray package = fakeExecutable("next");
    m_server->setRoute("/pkg", FeedServer::Route::bytes(package));
    m_server->setRoute(kFeedPath,
                       FeedServer::Route::bytes(feed(offered, m_server->origin() + "/pkg", m_key.sign(package))));

    // Saying no ends an offer as Declined, before the package is requested.
    FakeAsker asker({false});
    UpdateCheck check(settings(), &asker, options());
    const auto outcome = run(check);

    QCOMPARE(outcome, offer ? UpdateCheck::Outcome::Declined : UpdateCheck::Outcome::UpToDate);
    QCOMPARE(asker.questions.size(), offer ? 1 : 0);
    if (offer) {
        // Compared exactly, including the space at the end of the title.
        QCOMPARE(asker.questions[0].title, QStringLiteral("A new version of ovrin-node-client is available! "));
        QCOMPARE(asker.questions[0].message, "ovrin-node-client " + offered
                                                 + " is now available -- you have 0.0.1.\n\n"
                                                   "Would you like to install it now?\n\nRelease Notes:\nNotes of "
                                                 + offered);
    }
    QCOMPARE(m_server->hits(), 1); // the feed only; nothing downloaded
    QCOMPARE(updateLines().size(), 1);
    // Finding nothing newer and being turned down are both normal results, so neither is logged as
    // a warning.
    QCOMPARE(updateLines()[0].type, QtInfoMsg);
    expectNothingInstalled();
}

void TestUpdateCheck::installsGoodPackage_data()
{
    QTest::addColumn<bool>("platforms");
    QTest::addColumn<bool>("restart");
    QTest::addRow("platforms entry, restart") << true << true;
    QTest::addRow("top-level members, restart") << false << true;
    QTest::addRow("platforms entry, restart later") << true << false;
}

// Follows a good update from feed to restart, then looks at what is on disk: the new program, the
// backup of the old one and an empty download folder.
void TestUpdateCheck::installsGoodPackage()
{
    QFETCH(bool, platforms);
    QFETCH(bool, restart);
    // Larger than the network layer's buffer, so it arrives in many pieces.
    const QByteArray package = fakeExecutable(QByteArray(5 * 1024 * 1024, 'v') + "0.0.2");
    m_server->setRoute("/pkg/app-0.0.2", FeedServer::Route::bytes(package));
    // The url here has no host, unlike in the other tests, so the check has to resolve it against
    // the address of the feed.
    m_server->setRoute(kFeedPath,
                       FeedServer::Route::bytes(feed("0.0.2", "/pkg/app-0.0.2", m_key.sign(package), platforms)));

    // The first answer accepts the install and the second decides about the restart.
    FakeAsker asker({true, restart});
    UpdateCheck check(settings(), &asker, options());
    QList<UpdateCheck::State> states;
    // Connected before run() so that the first change, to Fetching, is recorded as well.
    connect(&check, &UpdateCheck::stateChanged, this, [&] { states.append(check.state()); });
    const auto outcome = run(check);

    QCOMPARE(outcome, restart ? UpdateCheck::Outcome::Restarting : UpdateCheck::Outcome::Installed);
    QCOMPARE(asker.questions.size(), 2);
    QCOMPARE(asker.questions[1].title, QStringLiteral("Ready to Restart"));
    QCOMPARE(asker.questions[1].message,
             QStringLiteral("The installation was successful, do you want to restart the application now?"));
    using S = UpdateCheck::State;
    // The whole path in order. Verifying comes before Installing, so no byte reaches the program's
    // place unverified. The path is the same whether or not the restart is accepted.
    QCOMPARE(states, QList<S>({S::Fetching, S::Asking, S::Downloading, S::Verifying, S::Installing, S::AskingRestart,
                               S::Finished}));
    QCOMPARE(check.bytesReceived(), qint64(package.size()));
    QCOMPARE(check.bytesTotal(), qint64(package.size()));

    QFile app(m_app);
    QVERIFY(app.open(QIODevice::ReadOnly));
    QCOMPARE(app.readAll(), package);
    // Without the execute permission the replaced program could not be started again.
    QVERIFY(app.permissions() & QFile::ExeOwner);
    QFile backup(ExecutableInstaller::backupPath(m_app));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.readAll(), kOldProgram);
    // canonicalFilePath() resolves links, so the comparison also holds when the temporary folder
    // is reached through one.
    QCOMPARE(m_restarts, restart ? QStringList{QFileInfo(m_app).canonicalFilePath()} : QStringList());
    QVERIFY(QDir(m_downloadDir->path()).isEmpty()); // the downloaded package is gone
    for (const ovrin::test::LogCapture::Line &line : updateLines())
        QCOMPARE(line.type, QtInfoMsg);
}

// The fault name selects the branch in failures() that breaks something, and logged is a fragment
// the single warning must contain. Problems visible from the feed, the settings or the install
// target give 0 questions; those that show up once the package is fetched or installed give 1.
void TestUpdateCheck::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("questions"); // asked before the failure
    QTest::addColumn<QString>("logged");

    QTest::addRow("unreachable feed") << "unreachable" << 0 << "Connection refused";
    QTest::addRow("hung feed") << "hung" << 0 << "no answer within 300 ms";
    QTest::addRow("feed answers 500") << "feed500" << 0 << "HTTP status 500";
    QTest::addRow("feed answers 404") << "feed404" << 0 << "HTTP status 404";
    QTest::addRow("invalid JSON") << "json" << 0 << "not valid JSON";
    QTest::addRow("missing url") << "nourl" << 0 << "no `url`";
    QTest::addRow("missing signature") << "nosig" << 0 << "no `signature`";
    QTest::addRow("offered version not semantic") << "badversion" << 0 << "not a semantic version";
    QTest::addRow("no public key configured") << "nokey" << 0 << "public key";
    QTest::addRow("garbled signature") << "garbled" << 0 << "signature: expected 4 lines";
    QTest::addRow("signature by another key") << "otherkey" << 0 << "signed with key";
    QTest::addRow("wrong key id") << "keyid" << 0 << "signed with key";
    QTest::addRow("program to replace missing") << "noprogram" << 0 << "cannot be installed: the program to replace";
    // Unlike the signature rows above, this one needs the package bytes to be noticed, so the user
    // has already been asked once.
    QTest::addRow("tampered package") << "tampered" << 1 << "the file signature does not verify";
    QTest::addRow("truncated download") << "truncated" << 1 << "downloading";
    QTest::addRow("package missing on the server") << "pkg404" << 1 << "HTTP status 404";
    QTest::addRow("package over the size limit") << "toolarge" << 1 << "more than the limit";
    QTest::addRow("download stalls") << "stall" << 1 << "no data for 300 ms";
    QTest::addRow("install fails") << "install" << 1 << "not installed: the package is not an executable";
}

// Starts from a feed, a package and settings that would succeed, and damages one of them per row.
// The branches edit local copies, which are registered with the server afterwards.
void TestUpdateCheck::failures()
{
    QFETCH(QString, fault);
    QFETCH(int, questions);
    QFETCH(QString, logged);

    QByteArray package = fakeExecutable(QByteArray(3 * 1024 * 1024, 'f'));
    if (fault == "install")
        package = "#!/bin/sh\nrm -rf ~\n"; // correctly signed, but no program
    // Signed after the package has been chosen, so in the install row the signature verifies and
    // it is the installer that refuses.
    QByteArray signature = m_key.sign(package);
    auto pkgRoute = FeedServer::Route::bytes(package);
    QByteArray feedBody = feed("0.0.2", m_server->origin() + "/pkg", signature);
    auto feedRoute = FeedServer::Route::bytes(feedBody);
    UpdateSettings s = settings();
    UpdateCheck::Options o = options();

    if (fault == "unreachable") {
        // Listening briefly yields a free port number. Once the socket is closed nothing answers
        // there, and the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        s.feedTemplate = QStringLiteral("http://127.0.0.1:%1/{{target}}/{{arch}}/{{current_version}}").arg(port);
    } else if (fault == "hung") {
        feedRoute.hang = true;
        // The limit appears in the expected text, "no answer within 300 ms", so change both
        // together.
        o.feedTimeoutMs = 300;
    } else if (fault == "feed500") {
        feedRoute.status = 500;
    } else if (fault == "feed404") {
        // Turns the request path into /linux/arm/0.0.1, for which no route is registered.
        s.feedTemplate.replace("{{arch}}", "arm");
    } else if (fault == "json") {
        feedRoute.body = feedBody.left(feedBody.size() / 2);
    } else if (fault == "nourl") {
        feedRoute.body = QByteArray(feedBody).replace("\"url\"", "\"link\"");
    } else if (fault == "nosig") {
        feedRoute.body = QByteArray(feedBody).replace("\"signature\"", "\"sig\"");
    } else if (fault == "badversion") {
        // Four numbers, where a semantic version has exactly three.
        feedRoute.body = feed("0.0.2.1", m_server->origin() + "/pkg", signature);
    } else if (fault == "nokey") {
        s.publicKey.clear();
    } else if (fault == "garbled") {
        // Cut before feed() encodes it, so the base64 stays valid and the fault lies in the
        // decoded text, which has too few lines.
        feedRoute.body = feed("0.0.2", m_server->origin() + "/pkg", signature.left(signature.size() / 2));
    } else if (fault == "otherkey") {
        // A temporary TestKey makes a proper signature over the right bytes, but with a key that
        // settings() does not name.
        feedRoute.body = feed("0.0.2", m_server->origin() + "/pkg", TestKey().sign(package));
    } else if (fault == "keyid") {
        // Flips the top bit of one byte of the id, so 0x01 would become 0x81. The signature is
        // made with the right key yet names another one, and the check must refuse it on the id.
        auto id = m_key.keyId();
        id[7] ^= 0x80;
        feedRoute.body = feed("0.0.2", m_server->origin() + "/pkg",
                              m_key.sign(package, TestKey::Algorithm::Prehashed, "timestamp:1", &id));
    } else if (fault == "noprogram") {
        o.installer = std::make_shared<ExecutableInstaller>(m_installDir->filePath("elsewhere"));
    } else if (fault == "tampered") {
        // Changes the served copy after signing. The length stays the same, so the size gives
        // nothing away and the signature check has to catch it.
        pkgRoute.body[1000] = 'X';
    } else if (fault == "truncated") {
        pkgRoute.truncateAt = package.size() / 2;
    } else if (fault == "pkg404") {
        feedRoute.body = feed("0.0.2", m_server->origin() + "/gone", signature);
    } else if (fault == "stall") {
        pkgRoute = FeedServer::Route::hanging();
        o.stallTimeoutMs = 300;
    } else if (fault == "toolarge") {
        // One byte below the real size, the tightest limit that the package still exceeds.
        o.maxPackageBytes = package.size() - 1;
    }
    // Registered last because the branches above change these copies, not the server.
    m_server->setRoute(kFeedPath, feedRoute);
    m_server->setRoute("/pkg", pkgRoute);

    // Both answers are yes, so a check that wrongly went on would install and restart, and the
    // tests below would see it.
    FakeAsker asker({true, true});
    UpdateCheck check(s, &asker, o);
    QCOMPARE(run(check), UpdateCheck::Outcome::Failed);

    QCOMPARE(asker.questions.size(), questions);
    QCOMPARE(updateLines().size(), 1);
    QCOMPARE(updateLines()[0].type, QtWarningMsg);
    QVERIFY2(updateLines()[0].text.startsWith("update check failed: "), qPrintable(updateLines()[0].text));
    QVERIFY2(updateLines()[0].text.contains(logged), qPrintable(updateLines()[0].text));
    expectNothingInstalled();
    // Polled rather than checked once, which allows the downloaded file to be removed shortly
    // after the check finishes.
    QTRY_VERIFY(QDir(m_downloadDir->path()).isEmpty());
}

void TestUpdateCheck::disabledSendsNothing_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("withFeed");
    QTest::addColumn<QString>("line");
    QTest::addRow("no feed address") << true << false << QStringLiteral("no update check: no feed address configured");
    // A build for a system package: the feed is set and offers a newer
    // version, yet nothing is asked for.
    QTest::addRow("package-managed") << false << true
                                     << QStringLiteral(
                                            "no update check: updates come from the system's package manager");
}

// Serves a good update in both rows, so zero hits shows that the check held back and not that
// there was nothing to fetch.
void TestUpdateCheck::disabledSendsNothing()
{
    QFETCH(bool, active);
    QFETCH(bool, withFeed);
    QFETCH(QString, line);
    // A disabled check says so at debug level, hidden unless asked for.
    QLoggingCategory::setFilterRules(QStringLiteral("ovrin.update.debug=true"));
    // The filter rules apply to the whole process. The guard puts the defaults back even when a
    // failed comparison returns early.
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    const QByteArray package = fakeExecutable("next");
    m_server->setRoute(kFeedPath,
                       FeedServer::Route::bytes(feed("0.0.2", m_server->origin() + "/pkg", m_key.sign(package))));
    m_server->setRoute("/pkg", FeedServer::Route::bytes(package));
    UpdateSettings s = settings();
    s.active = active;
    if (!withFeed)
        s.feedTemplate.clear();
    FakeAsker asker({true, true});
    UpdateCheck check(s, &asker, options());
    QCOMPARE(run(check), UpdateCheck::Outcome::Disabled);
    QCOMPARE(m_server->hits(), 0);
    QVERIFY(asker.questions.isEmpty());
    QCOMPARE(updateLines().size(), 1);
    QCOMPARE(updateLines()[0].type, QtDebugMsg);
    QCOMPARE(updateLines()[0].text, line);
    expectNothingInstalled();
}

void TestUpdateCheck::hostileFeed_data()
{
    // What a feed may push at the check, whose cap on the feed is 1 MiB: the
    // check fails on the cap, having let in little more than the cap (plus
    // what the socket buffers of both ends hold), far less than the streams
    // on offer.
    QTest::addColumn<QString>("path");
    // The number in the paths is 2 to the power of 40, which is 1048576 times the cap of 1048576
    // bytes.
    QTest::addRow("declared length") << "/sized/1099511627776";
    QTest::addRow("no length, close-delimited") << "/unsized/1099511627776";
    QTest::addRow("chunked") << "/chunked/1099511627776";
    QTest::addRow("gzip bomb, close-delimited") << "/gzip/1099511627776";
}

void TestUpdateCheck::hostileFeed()
{
    QFETCH(QString, path);
    // This path selects how the peer behaves. The check itself still requests kFeedPath, as the
    // comparison of ex.path shows.
    ovrin::test::HostilePeer peer(path.toStdString());
    QVERIFY(peer.listening());
    UpdateSettings s = settings();
    s.feedTemplate = QString::fromStdString(peer.origin()) + QStringLiteral("/{{target}}/{{arch}}/{{current_version}}");
    FakeAsker asker({true, true});
    UpdateCheck check(s, &asker, options());
    QCOMPARE(run(check), UpdateCheck::Outcome::Failed);

    QCOMPARE(updateLines().size(), 1);
    QCOMPARE(updateLines()[0].type, QtWarningMsg);
    QCOMPARE(updateLines()[0].text, QStringLiteral("update check failed: the feed %1%2: the reply is larger than "
                                                   "1048576 bytes")
                                        .arg(QString::fromStdString(peer.origin()), kFeedPath));
    // Waits until the exchange is over, so the byte count is final when it is compared.
    const ovrin::test::HostilePeer::Exchange ex = peer.waitForEnded(1, 60000);
    QCOMPARE(ex.path, kFeedPath.toStdString());
    // The check must have closed the connection itself, rather than reading on and discarding the
    // data.
    QVERIFY(ex.readerHungUp);
    // 32 << 20 is 33554432 bytes, 32 MiB. That leaves ample room for socket buffers above the 1
    // MiB cap and is still a tiny part of the stream.
    constexpr int64_t kLetIn = 32 << 20;
    QVERIFY2(ex.wireBytes < kLetIn, qPrintable(u"%1 bytes on the wire"_qs.arg(ex.wireBytes)));
    QVERIFY(asker.questions.isEmpty());
    expectNothingInstalled();
}

void TestUpdateCheck::plainHttpFeedOffThisMachine_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addRow("private address") << "http://192.168.1.102:9091";
    QTest::addRow("public name") << "http://releases.example";
    // A host name that merely begins with the loopback address. Comparing prefixes would accept
    // it, so the whole host has to be examined.
    QTest::addRow("name that starts like loopback") << "http://127.0.0.1.example";
}

void TestUpdateCheck::plainHttpFeedOffThisMachine()
{
    // Every request of this process goes to a loopback proxy that answers
    // nothing, so a feed that should have been refused is seen there and
    // never leaves the machine.
    QFETCH(QString, origin);
    QTcpServer proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    int proxied = 0;
    connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // returns null.
        while (proxy.nextPendingConnection())
            ++proxied;
    });
    const QNetworkProxy previous = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_qs, proxy.serverPort()));
    // The proxy is set for the whole process and has to be restored on early returns too. Declared
    // after the server, the guard runs before the server is destroyed.
    auto restore = qScopeGuard([&] { QNetworkProxy::setApplicationProxy(previous); });

    UpdateSettings s = settings();
    s.feedTemplate = origin + QStringLiteral("/{{target}}/{{arch}}/{{current_version}}");
    UpdateCheck::Options o = options();
    // Keeps a request that did go out from holding up the test: it would fail here long before the
    // 20 seconds in run().
    o.feedTimeoutMs = 2000;
    FakeAsker asker({true, true});
    UpdateCheck check(s, &asker, o);
    QCOMPARE(run(check), UpdateCheck::Outcome::Failed);
    QCOMPARE(proxied, 0);
    QCOMPARE(updateLines().size(), 1);
    QVERIFY2(updateLines()[0].text.contains(u"only https is accepted"_qs), qPrintable(updateLines()[0].text));
    QVERIFY(asker.questions.isEmpty());
    expectNothingInstalled();
}

void TestUpdateCheck::removesLeftoversOfEarlierRuns()
{
    // An earlier run that ended while it downloaded or installed left its
    // temporary files; the next check removes those and nothing else.
    const QString downloads = m_downloadDir->path();
    const QString installs = m_installDir->path();
    // QTemporaryFile replaces the six X characters with random ones, giving a name of the form the
    // check looks for. Automatic removal is off so that the check has to delete the file.
    QTemporaryFile partial(downloads + u"/ovrin-update-XXXXXX.part"_qs);
    partial.setAutoRemove(false);
    QVERIFY(partial.open());
    partial.write("half a package");
    partial.close();
    auto write = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    // One leftover of each kind: a download, a new program being put in place and a backup being
    // written. The last part of the name is six characters long.
    const QStringList gone{partial.fileName(), installs + u"/.ovrin-node-client.update-a1B2c3"_qs,
                           installs + u"/.ovrin-node-client.old.update-Zz09Aa"_qs};
    // Skips the first entry, which the temporary file above has already created.
    for (const QString &path : gone.mid(1))
        QVERIFY(write(path));
    // Near misses, in order: another ending, another prefix, three characters instead of six, a
    // proper name that is locked below, another program's name, and a name without the leading
    // dot.
    const QStringList kept{
        downloads + u"/ovrin-update-abcdef.partial"_qs, downloads + u"/other-update-abcdef.part"_qs,
        downloads + u"/ovrin-update-abc.part"_qs,       downloads + u"/ovrin-update-held00.part"_qs,
        installs + u"/.other.update-a1B2c3"_qs,         installs + u"/ovrin-node-client.update-a1B2c3"_qs};
    for (const QString &path : kept)
        QVERIFY(write(path));
    // A link named like a leftover, and a folder: neither is ours to remove.
    QVERIFY(QFile::link(kept.first(), downloads + u"/ovrin-update-link00.part"_qs));
    QVERIFY(QDir(installs).mkdir(u".ovrin-node-client.update-dir000"_qs));
    // Another process's update still writing its package holds it locked.
    QFile held(downloads + u"/ovrin-update-held00.part"_qs);
    QVERIFY(held.open(QIODevice::ReadOnly));
    // A flock lock belongs to the open file, not to the process, so a second open in this same
    // process conflicts with it just as another process would. Closing held would release the
    // lock, so it has to stay open until the check is over.
    QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

    // Offers the running version, so the check ends as UpToDate and the dummy signature does not
    // matter.
    m_server->setRoute(kFeedPath, FeedServer::Route::bytes(feed("0.0.1", m_server->origin() + "/pkg", "x")));
    FakeAsker asker;
    UpdateCheck check(settings(), &asker, options());
    QCOMPARE(run(check), UpdateCheck::Outcome::UpToDate);

    for (const QString &path : gone)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString &path : kept)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QVERIFY(QFileInfo(downloads + u"/ovrin-update-link00.part"_qs).isSymLink());
    QVERIFY(QFileInfo(installs + u"/.ovrin-node-client.update-dir000"_qs).isDir());
    // expectNothingInstalled() does not fit here, because the files kept in the install folder
    // would upset its listing.
    QFile app(m_app);
    QVERIFY(app.open(QIODevice::ReadOnly));
    QCOMPARE(app.readAll(), kOldProgram);
}

void TestUpdateCheck::destroyedWhileDownloading()
{
    const QByteArray package = fakeExecutable("next");
    m_server->setRoute(kFeedPath,
                       FeedServer::Route::bytes(feed("0.0.2", m_server->origin() + "/pkg", m_key.sign(package))));
    m_server->setRoute("/pkg", FeedServer::Route::hanging());
    FakeAsker asker({true});
    {
        // The inner scope destroys the check while its download is still waiting for data.
        UpdateCheck check(settings(), &asker, options());
        check.start();
        QTRY_COMPARE_WITH_TIMEOUT(check.state(), UpdateCheck::State::Downloading, 10000);
        // One hit for the feed and one for the package, so the request is known to have arrived
        // before the check is destroyed.
        QTRY_COMPARE(m_server->hits(), 2); // the package is asked for and never comes
    }
    // The process may end with a check under way: nothing is left behind,
    // and no line says the check failed.
    QVERIFY(QDir(m_downloadDir->path()).isEmpty());
    // The log must be empty, without even an informational line. These checks are not polled, so
    // the cleaning up has to be done by the time the destructor returns.
    QVERIFY(updateLines().isEmpty());
    expectNothingInstalled();
}

// No window is needed, but timers and network replies depend on the event loop of the core
// application this sets up.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
