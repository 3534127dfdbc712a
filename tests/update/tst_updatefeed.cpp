// The feed address, the feed's reply, version precedence and the question texts.

#include "appconfig.h"
#include "minisign.h"
#include "updatefeed.h"

#include <QTest>

using namespace ovrin;
using namespace ovrin::update;

namespace {

// Fixed values, so the tests can spell out expected addresses and texts. Target and arch also form
// the key "linux-x86_64" under which a feed lists its packages. Each call returns a new copy that
// a test may change freely.
UpdateSettings settings()
{
    UpdateSettings s;
    s.active = true;
    s.productName = QStringLiteral("ovrin-node-client");
    s.version = QStringLiteral("0.0.1");
    s.feedTemplate = QStringLiteral("https://feed.example/{{target}}/{{arch}}/{{current_version}}");
    s.target = QStringLiteral("linux");
    s.arch = QStringLiteral("x86_64");
    return s;
}

// Has the line layout of a signature file, which is enough here: parseFeed() has to hand it on
// unchanged, and nothing in these tests verifies it.
const QByteArray kSig = "untrusted comment: x\nRUQ=\ntrusted comment: t\nAAAA\n";

} // namespace

class TestUpdateFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void feedAddress();
    void configDefaults();
    void parse_data();
    void parse();
    void newer_data();
    void newer();
    void questionTexts();
};

void TestUpdateFeed::feedAddress()
{
    UpdateSettings s = settings();
    QCOMPARE(feedUrl(s).toString(), QStringLiteral("https://feed.example/linux/x86_64/0.0.1"));
    // Every value stays one path segment.
    s.version = QStringLiteral("1.0.0-rc.1+build/7");
    s.arch = QStringLiteral("arm 64");
    // Compared fully encoded, as the default form may show some escapes decoded. The space becomes
    // %20 and the slash %2F; a bare slash in "build/7" would turn three path segments into four.
    QCOMPARE(feedUrl(s).toString(QUrl::FullyEncoded),
             QStringLiteral("https://feed.example/linux/arm%2064/1.0.0-rc.1+build%2F7"));
}

void TestUpdateFeed::configDefaults()
{
    // The compiled-in settings are usable as they stand: a feed template
    // with the three placeholders after an http(s) origin, and a public key.
    const AppConfig &config = appConfig();
    const UpdateSettings s = UpdateSettings::fromConfig(config);
    QCOMPARE(s.productName, QStringLiteral("ovrin-node-client"));
    QCOMPARE(s.version, QStringLiteral("0.0.1"));
    // A build without a feed origin must end up with an empty template, not with one that starts
    // at the slash. An empty template is what keeps startUpdateCheck() from starting anything.
    if (config.updateFeedOrigin.isEmpty()) {
        QVERIFY(s.feedTemplate.isEmpty());
    } else {
        QCOMPARE(s.feedTemplate, config.updateFeedOrigin + "/{{target}}/{{arch}}/{{current_version}}");
        QVERIFY(feedUrl(s).scheme().startsWith(QLatin1String("http")));
        // A feed without a usable key could never deliver an update.
        const auto key = minisign::PublicKey::fromBase64(s.publicKey);
        QVERIFY2(key, qPrintable(key.error()));
    }
    // Both are path segments of the feed address, so an empty one would leave a gap in it.
    QVERIFY(!s.target.isEmpty());
    QVERIFY(!s.arch.isEmpty());
}

void TestUpdateFeed::parse_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("url"); // expected package address; empty: the reply is refused
    QTest::addColumn<QString>("error"); // part of the refusal

    // Builds one package object. The signature goes in as Base64 because its line breaks would
    // need escaping in JSON; the address is inserted as it is, so it must hold no quotes.
    auto entry = [](const char *url) {
        return QByteArray(R"({"url":")") + url + R"(","signature":")" + kSig.toBase64() + R"("})";
    };

    QTest::addRow("platforms entry") << R"({"version":"0.0.2","notes":"n","pub_date":"2024-01-01T00:00:00Z",
            "platforms":{"darwin-x86_64":)" + entry("https://x/mac")
                                            + R"(,"linux-x86_64":)" + entry("https://x/linux") + "}}"
                                     << "https://x/linux"
                                     << "";
    QTest::addRow("top level") << R"({"version":"0.0.2","url":"https://x/top","signature":")" + kSig.toBase64()
                                      + R"("})"
                               << "https://x/top"
                               << "";
    // The top level steps in when `platforms` lacks our key. The same feed without a top-level
    // package is refused further down.
    QTest::addRow("platforms without ours, top level given")
        << R"({"version":"0.0.2","platforms":{"darwin-x86_64":)" + entry("https://x/mac")
               + R"(},"url":"https://x/top","signature":")" + kSig.toBase64() + R"("})"
        << "https://x/top"
        << "";
    QTest::addRow("relative url") << R"({"version":"0.0.2","url":"../pkg/app","signature":")" + kSig.toBase64()
                                         + R"("})"
                                  << "https://feed.example/linux/pkg/app"
                                  << "";
    // In this raw literal \n is a JSON escape, which the parser turns into a line break. The
    // result equals kSig, so both accepted forms of a signature end as the same bytes.
    QTest::addRow("raw signature text") << QByteArray(
        R"({"version":"0.0.2","url":"https://x/top","signature":"untrusted comment: x\nRUQ=\ntrusted comment: t\nAAAA\n"})")
                                        << "https://x/top"
                                        << "";

    QTest::addRow("not JSON") << QByteArray("<html>oops</html>") << ""
                              << "not valid JSON";
    QTest::addRow("empty body") << QByteArray() << ""
                                << "not valid JSON";
    // Well-formed JSON, so it gets past the parser and needs a refusal of its own.
    QTest::addRow("array") << QByteArray("[]") << ""
                           << "not a JSON object";
    QTest::addRow("no version") << R"({"url":"https://x/top","signature":")" + kSig.toBase64() + R"("})"
                                << ""
                                << "no `version`";
    // A number isn't converted to text, even though "2" could be read as one.
    QTest::addRow("version a number") << QByteArray(R"({"version":2,"url":"https://x/top","signature":"x"})") << ""
                                      << "`version`";
    // Notes may be left out, as several accepted rows do, but when given they must be text.
    QTest::addRow("notes not text") << QByteArray(
        R"({"version":"0.0.2","notes":[],"url":"https://x/top","signature":"x"})")
                                    << ""
                                    << "`notes`";
    QTest::addRow("platforms without ours")
        << R"({"version":"0.0.2","platforms":{"darwin-x86_64":)" + entry("https://x/mac") + "}}"
        << ""
        << "no package for linux-x86_64";
    // The refusal names the platform entry, so it can be told apart from a signature missing at
    // the top level.
    QTest::addRow("platform entry without signature")
        << QByteArray(R"({"version":"0.0.2","platforms":{"linux-x86_64":{"url":"https://x/l"}}})") << ""
        << "no `signature` in platforms[\"linux-x86_64\"]";
    QTest::addRow("platform entry not an object")
        << QByteArray(R"({"version":"0.0.2","platforms":{"linux-x86_64":"https://x/l"}})") << ""
        << "not an object";
    QTest::addRow("no url") << R"({"version":"0.0.2","signature":")" + kSig.toBase64() + R"("})"
                            << ""
                            << "no `url`";
    // An empty address is refused like a missing one; resolved as a relative address it would
    // point back at the feed itself.
    QTest::addRow("empty url") << R"({"version":"0.0.2","url":"","signature":")" + kSig.toBase64() + R"("})"
                               << ""
                               << "`url`";
    // A feed must not be able to name a local file as the package.
    QTest::addRow("file url") << R"({"version":"0.0.2","url":"file:///etc/passwd","signature":")" + kSig.toBase64()
                                     + R"("})"
                              << ""
                              << "not an http(s) address";
    QTest::addRow("no signature") << QByteArray(R"({"version":"0.0.2","url":"https://x/top"})") << ""
                                  << "no `signature`";
    QTest::addRow("signature neither form")
        << QByteArray(R"({"version":"0.0.2","url":"https://x/top","signature":"%%%"})") << ""
        << "neither a signature file nor its Base64";
}

void TestUpdateFeed::parse()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, url);
    QFETCH(QString, error);
    const UpdateSettings s = settings();
    const auto offer = parseFeed(json, s, feedUrl(s));
    // An empty address in the row marks a refusal. Only a part of the message is compared, so its
    // wording around that part may change.
    if (url.isEmpty()) {
        QVERIFY(!offer);
        QVERIFY2(offer.error().contains(error), qPrintable(offer.error()));
        return;
    }
    QVERIFY2(offer, qPrintable(offer.error()));
    // Fixed, because the accepted rows all offer 0.0.2; a new accepted row has to do the same.
    QCOMPARE(offer.value().version, QStringLiteral("0.0.2"));
    QCOMPARE(offer.value().packageUrl.toString(), url);
    QCOMPARE(offer.value().signature, kSig);
}

void TestUpdateFeed::newer_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("running");
    // An int, because isNewer() has three results: yes, no, or an error for a version it can't
    // read.
    QTest::addColumn<int>("expected"); // 1 newer, 0 not newer, -1 refused

    QTest::addRow("equal") << "0.0.1"
                           << "0.0.1" << 0;
    QTest::addRow("lower") << "0.0.0"
                           << "0.0.1" << 0;
    QTest::addRow("higher patch") << "0.0.2"
                                  << "0.0.1" << 1;
    QTest::addRow("higher minor") << "0.1.0"
                                  << "0.0.9" << 1;
    // Compared as text, "0.0.10" would sort before "0.0.9", since '1' comes before '9'.
    QTest::addRow("numeric not textual") << "0.0.10"
                                         << "0.0.9" << 1;
    // A pre-release ranks below the release with the same numbers, so 0.0.1-rc.1 is no update for
    // 0.0.1.
    QTest::addRow("pre-release of the running version") << "0.0.1-rc.1"
                                                        << "0.0.1" << 0;
    QTest::addRow("pre-release of the next version") << "0.0.2-alpha"
                                                     << "0.0.1" << 1;
    QTest::addRow("release after its pre-release") << "1.0.0"
                                                   << "1.0.0-rc.1" << 1;
    // Numeric parts of a pre-release compare as numbers as well: 11 is above 2, though the text
    // "11" sorts before "2".
    QTest::addRow("rc.11 after rc.2") << "1.0.0-rc.11"
                                      << "1.0.0-rc.2" << 1;
    QTest::addRow("alpha before beta") << "1.0.0-alpha"
                                       << "1.0.0-beta" << 0;
    // With all earlier parts equal, the version with more pre-release parts ranks higher.
    QTest::addRow("longer pre-release wins") << "1.0.0-alpha.1"
                                             << "1.0.0-alpha" << 1;
    // Build metadata takes no part in the order, so a rebuild of the running version isn't
    // offered.
    QTest::addRow("build metadata only") << "0.0.1+build.9"
                                         << "0.0.1" << 0;
    QTest::addRow("not a version") << "latest"
                                   << "0.0.1" << -1;
    // Refused rather than read as 0.0.2: the leading letter isn't part of a semantic version.
    QTest::addRow("leading v") << "v0.0.2"
                               << "0.0.1" << -1;
}

void TestUpdateFeed::newer()
{
    QFETCH(QString, offered);
    QFETCH(QString, running);
    QFETCH(int, expected);
    const auto result = isNewer(offered, running);
    if (expected < 0) {
        QVERIFY(!result);
        // The message has to quote the offered text, so that a bad feed can be recognised from it.
        QVERIFY(result.error().contains(offered));
        return;
    }
    QVERIFY2(result, qPrintable(result.error()));
    QCOMPARE(result.value(), expected == 1);
}

void TestUpdateFeed::questionTexts()
{
    UpdateOffer offer;
    offer.version = QStringLiteral("0.0.2");
    offer.notes = QStringLiteral("Faster gauges.\nFixed the hardware page.");
    QCOMPARE(offerTitle(settings()), QStringLiteral("A new version of ovrin-node-client is available! "));
    // The new version comes from the offer and the running one from the settings. Notes are
    // appended as they are, line breaks included.
    QCOMPARE(offerMessage(settings(), offer),
             QStringLiteral("ovrin-node-client 0.0.2 is now available -- you have 0.0.1.\n\n"
                            "Would you like to install it now?\n\nRelease Notes:\n"
                            "Faster gauges.\nFixed the hardware page."));
    QCOMPARE(restartTitle(), QStringLiteral("Ready to Restart"));
    QCOMPARE(restartMessage(),
             QStringLiteral("The installation was successful, do you want to restart the application now?"));
}

QTEST_GUILESS_MAIN(TestUpdateFeed)
#include "tst_updatefeed.moc"
