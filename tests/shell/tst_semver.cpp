// Semantic versions (parse and precedence) and the start-up check of the
// compiled-in configuration.

#include "appconfig.h"
#include "semver.h"

#include <QTest>

using namespace ovrin;

// QtTest runs each private slot as a test and pairs `parseValid_data()` with `parseValid()` by
// name, once per row, so the two names change together. A failed check returns from the test
// function, which later lines rely on.
class TestSemVer : public QObject
{
    Q_OBJECT

private slots:
    void parseValid_data();
    void parseValid();
    void parseInvalid_data();
    void parseInvalid();
    void precedence();
    void buildMetadataIgnored();
    void startupCheck();
    void buildValues();
};

void TestSemVer::parseValid_data()
{
    // parseValid() fetches the columns by these names. A value streamed into a row must have its
    // column's type, hence the `ull` suffixes: a plain 1 is an int, not a quint64.
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("major");
    QTest::addColumn<quint64>("minor");
    QTest::addColumn<quint64>("patch");
    QTest::addColumn<QStringList>("pre");
    QTest::addColumn<QStringList>("build");

    QTest::addRow("plain") << "0.0.1" << 0ull << 0ull << 1ull << QStringList() << QStringList();
    QTest::addRow("both parts") << "1.2.3-alpha.1+build.5" << 1ull << 2ull << 3ull << QStringList{"alpha", "1"}
                                << QStringList{"build", "5"};
    QTest::addRow("numeric pre-release") << "1.0.0-0.3.7" << 1ull << 0ull << 0ull << QStringList{"0", "3", "7"}
                                         << QStringList();
    // Identifiers are split at dots only. After the first dash, which opens the pre-release,
    // "alpha-a.b-c" gives "alpha-a" and "b-c".
    QTest::addRow("dashes in identifiers")
        << "1.0.0-alpha-a.b-c" << 1ull << 0ull << 0ull << QStringList{"alpha-a", "b-c"} << QStringList();
    QTest::addRow("dash-only build") << "1.0.0+21AF26D3----117B344092BD" << 1ull << 0ull << 0ull << QStringList()
                                     << QStringList{"21AF26D3----117B344092BD"};
    // Build identifiers are kept as text: as a number, "001" would come back from toString() as 1.
    QTest::addRow("leading zero in build")
        << "1.0.0+001" << 1ull << 0ull << 0ull << QStringList() << QStringList{"001"};
    // The plus has to be found before a dash is looked for: cut at the dash first, "1.0.0+a-b"
    // would give the pre-release "b" and the core "1.0.0+a".
    QTest::addRow("dash inside build") << "1.0.0+a-b" << 1ull << 0ull << 0ull << QStringList() << QStringList{"a-b"};
    QTest::addRow("largest numbers") << "18446744073709551615.0.0" << 18446744073709551615ull << 0ull << 0ull
                                     << QStringList() << QStringList();
}

void TestSemVer::parseValid()
{
    QFETCH(QString, text);
    QString error;
    const auto v = SemVer::parse(text, &error);
    QVERIFY2(v, qPrintable(error));
    QTEST(v->major, "major");
    QTEST(v->minor, "minor");
    QTEST(v->patch, "patch");
    QTEST(v->preRelease, "pre");
    QTEST(v->build, "build");
    QCOMPARE(v->toString(), text);
}

void TestSemVer::parseInvalid_data()
{
    QTest::addColumn<QString>("text");

    QTest::addRow("empty") << "";
    QTest::addRow("major only") << "1";
    QTest::addRow("no patch") << "1.2";
    QTest::addRow("four numbers") << "1.2.3.4";
    QTest::addRow("empty minor") << "1..3";
    QTest::addRow("leading zero major") << "01.2.3";
    QTest::addRow("leading zero minor") << "1.02.3";
    QTest::addRow("leading zero patch") << "1.2.03";
    QTest::addRow("prefix v") << "v1.2.3";
    QTest::addRow("leading blank") << " 1.2.3";
    QTest::addRow("trailing blank") << "1.2.3 ";
    QTest::addRow("negative") << "-1.2.3";
    QTest::addRow("sign") << "+1.2.3";
    QTest::addRow("empty pre-release") << "1.2.3-";
    QTest::addRow("empty build") << "1.2.3+";
    QTest::addRow("leading zero numeric pre-release") << "1.2.3-01";
    QTest::addRow("empty pre-release identifier") << "1.2.3-a..b";
    QTest::addRow("underscore") << "1.2.3-a_b";
    QTest::addRow("empty build identifier") << "1.2.3+a..b";
    QTest::addRow("two plus signs") << "1.2.3+a+b";
    // U+00E9 counts as a letter for QChar, so a Unicode-aware letter test would let this row
    // through.
    QTest::addRow("non-ASCII") << "1.2.3-\u00e9";
    QTest::addRow("too large") << "18446744073709551616.0.0";
}

void TestSemVer::parseInvalid()
{
    QFETCH(QString, text);
    QString error;
    QVERIFY(!SemVer::parse(text, &error));
    QVERIFY(!error.isEmpty());
}

// Compares each ordered pair, an entry with itself included, so 23 entries give 529 comparisons
// and both directions are covered. Numbers rank by value, as 2 before 10; the entries of 20 and 21
// digits exceed 2^64 - 1, so the comparison cannot go through quint64.
void TestSemVer::precedence()
{
    // Ascending; every earlier entry ranks below every later one.
    const QStringList ascending{
        "0.0.1",
        "0.0.2",
        "0.1.0",
        "0.9.0",
        "0.10.0",
        "1.0.0-0",
        "1.0.0-2",
        "1.0.0-10",
        "1.0.0-99999999999999999999",
        "1.0.0-100000000000000000000",
        "1.0.0-A",
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0",
        "2.0.0",
        "2.1.0",
        "2.1.1",
        "10.0.0",
    };
    QList<SemVer> versions;
    for (const QString &t : ascending) {
        const auto v = SemVer::parse(t);
        QVERIFY2(v, qPrintable(t));
        versions.append(*v);
    }
    for (qsizetype i = 0; i < versions.size(); ++i) {
        for (qsizetype j = 0; j < versions.size(); ++j) {
            // The positions in the list supply the expected result: for i = 3 and j = 4, "0.9.0"
            // against "0.10.0", it is `less`.
            const auto expected = i <=> j;
            QVERIFY2((versions[i] <=> versions[j]) == expected, qPrintable(ascending[i] + u" vs "_qs + ascending[j]));
        }
    }
}

void TestSemVer::buildMetadataIgnored()
{
    const auto a = SemVer::parse(u"0.0.1+a");
    const auto b = SemVer::parse(u"0.0.1+b.2");
    const auto plain = SemVer::parse(u"0.0.1");
    QVERIFY(a && b && plain);
    // Equality here does not mean equal text: toString() still tells "0.0.1+a" from "0.0.1+b.2".
    QVERIFY(*a == *b);
    QVERIFY(*a == *plain);
    QVERIFY(!(*a < *plain) && !(*a > *plain));
}

void TestSemVer::startupCheck()
{
    // An empty optional means no error. value_or() supplies a string for the message, which may be
    // built even when the check passes.
    const auto shipped = appConfigError(appConfig());
    QVERIFY2(!shipped, qPrintable(shipped.value_or(QString())));

    // Each broken configuration is a fresh copy with one field changed, so an error can only stem
    // from that field.
    AppConfig badVersion = appConfig();
    badVersion.version = QStringLiteral("0.0");
    const auto error = appConfigError(badVersion);
    QVERIFY(error);
    QVERIFY2(error->contains(u"`0.0`"), qPrintable(*error));

    AppConfig badLink = appConfig();
    badLink.linkPattern = QStringLiteral("^((mailto:");
    QVERIFY(appConfigError(badLink));
}

void TestSemVer::buildValues()
{
    const AppConfig &c = appConfig();
    const auto version = SemVer::parse(c.version);
    QVERIFY(version);
    QCOMPARE(version->toString(), u"0.0.1"_qs);
    QVERIFY(c.maxReplyBytes > 0);
    QCOMPARE(c.updateFeedTemplate.isEmpty(), c.updateFeedOrigin.isEmpty());
    if (!c.updateFeedOrigin.isEmpty()) {
        // The template is the origin plus a slash and the placeholders, so a slash at the end of
        // the origin would double it.
        QVERIFY(!c.updateFeedOrigin.endsWith(u'/'));
        QCOMPARE(c.updateFeedTemplate, c.updateFeedOrigin + u"/{{target}}/{{arch}}/{{current_version}}"_qs);
    }
#if defined(Q_OS_LINUX)
    QCOMPARE(c.updateTarget, u"linux"_qs);
#endif
#if defined(Q_PROCESSOR_X86_64)
    QCOMPARE(c.updateArch, u"x86_64"_qs);
#elif defined(Q_PROCESSOR_ARM_64)
    QCOMPARE(c.updateArch, u"aarch64"_qs);
#endif
}

QTEST_GUILESS_MAIN(TestSemVer)
#include "tst_semver.moc"
