// Scope matching: the wildcard rules, the ".." rule, path normalisation and
// the form of a path that the file scope judges.

#include "appconfig.h"
#include "filescope.h"
#include "linkopener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace ovrin;
using namespace ovrin::shell;

// Flattens the optional result to a string so QCOMPARE can print both sides. The marker
// "<unresolved>" has no leading "/", so it cannot equal an expected path built from the temporary
// root.
static QString tested(const QString &path)
{
    return FileScope::pathToTest(path).value_or(QStringLiteral("<unresolved>"));
}

// Checks the matching rules one layer at a time: single patterns first, then the helpers that
// inspect and clean a path, then whole scopes built from the application's configuration. Qt Test
// runs a slot ending in _data first and then calls its partner once per row, where QFETCH reads
// the columns by name. Only pathToTest() creates files, because resolving links needs a real file
// system.
class TestFileScope : public QObject
{
    Q_OBJECT

private slots:
    void filePattern_data();
    void filePattern();
    void variablesAreLiteral();
    void httpPattern_data();
    void httpPattern();
    void parentComponent_data();
    void parentComponent();
    void normalize_data();
    void normalize();
    void configuredFileScope_data();
    void configuredFileScope();
    void unknownFolderDropsPattern();
    void pathToTest();
    void links_data();
    void links();
};

// Values follow the column order: pattern, path, expected result. The string literals arrive as
// QString because Qt Test's << overload for const char * converts them, which is what
// QFETCH(QString, ...) relies on.
void TestFileScope::filePattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("matches");

    QTest::addRow("star in one component") << "/h/*"
                                           << "/h/env.json" << true;
    // The star would have to take "ovrin/env.json", which holds a separator, so the match fails.
    QTest::addRow("star never crosses /") << "/h/*"
                                          << "/h/ovrin/env.json" << false;
    QTest::addRow("star matches an empty run") << "/h/a*"
                                               << "/h/a" << true;
    // The pattern's second "/" has nothing to match in "/h". Admitting a folder's entries
    // therefore does not admit the folder.
    QTest::addRow("folder itself is not inside") << "/h/*"
                                                 << "/h" << false;
    QTest::addRow("sub-folder pattern") << "/h/ovrin/*"
                                        << "/h/ovrin/env.json" << true;
    QTest::addRow("sub-folder pattern, one level only") << "/h/ovrin/*"
                                                        << "/h/ovrin/sub/env.json" << false;
    // A star at the start of a component refuses a leading dot. The next row spells the dot out
    // and leaves the star only "ovrin" to take.
    QTest::addRow("hidden file not matched by star") << "/h/*"
                                                     << "/h/.ovrin" << false;
    QTest::addRow("hidden file matched by literal dot") << "/h/.*"
                                                        << "/h/.ovrin" << true;
    QTest::addRow("hidden file in sub-folder") << "/h/ovrin/*"
                                               << "/h/ovrin/.env" << false;
    QTest::addRow("inner dot is ordinary") << "/h/*"
                                           << "/h/env.json" << true;
    // Any name that begins with a dot counts as hidden, even one that is neither "." nor "..".
    QTest::addRow("dot-only name is hidden") << "/h/*"
                                             << "/h/..." << false;
    QTest::addRow("question mark one char") << "/h/?vrin"
                                            << "/h/ovrin" << true;
    QTest::addRow("question mark not a leading dot") << "/h/?vrin"
                                                     << "/h/.vrin" << false;
    // The question mark must take exactly one character, and the only one between "h" and "x" is
    // the separator it refuses.
    QTest::addRow("question mark not /") << "/h?x"
                                         << "/h/x" << false;
    QTest::addRow("question mark not empty") << "/h/?"
                                             << "/h/" << false;
    QTest::addRow("question mark not two") << "/h/?"
                                           << "/h/ab" << false;
    QTest::addRow("capitals match") << "/h/ovrin/*"
                                    << "/h/OVRIN/ENV.JSON" << true;
    QTest::addRow("capitals in the pattern") << "/H/OVRIN/*"
                                             << "/h/ovrin/env.json" << true;
    // Case folding stops at ASCII: U+00E4 and U+00C4 are the two cases of one letter, yet they
    // stay different here.
    QTest::addRow("non-ASCII letters keep their case") << "/h/\u00e4"
                                                       << "/h/\u00c4" << false;
    QTest::addRow("non-ASCII literal") << "/h/\u00e4*"
                                       << "/h/\u00e4x" << true;
    // Brackets form no character class, so the pattern wants the four characters "[ab]" and the
    // path offers one.
    QTest::addRow("brackets are literal") << "/h/[ab]"
                                          << "/h/a" << false;
    QTest::addRow("brackets match themselves") << "/h/[ab]"
                                               << "/h/[ab]" << true;
    QTest::addRow("backslash is literal") << "/h/\\*"
                                          << "/h/\\x" << true;
    // In the C++ source "\\" is one backslash. The path must contain that character itself; it
    // does not turn the star into a literal.
    QTest::addRow("backslash escapes nothing") << "/h/\\*"
                                               << "/h/*" << false;
    QTest::addRow("double star crosses /") << "/h/**"
                                           << "/h/a/b/c" << true;
    // A double star may cross separators, but the leading-dot rule still holds for the components
    // it runs through, here ".b".
    QTest::addRow("double star skips hidden components") << "/h/**"
                                                         << "/h/a/.b/c" << false;
    // The first star takes "x", "a" matches, and the second star has to grow to "xax" before the
    // final "b" fits. A matcher that gave up at the first mismatch after a star would fail this
    // row.
    QTest::addRow("two stars backtrack") << "/h/*a*b"
                                         << "/h/xaxaxb" << true;
    QTest::addRow("two stars, no match") << "/h/*a*b"
                                         << "/h/xaxaxc" << false;
    // A pattern must cover the whole path, so an empty one matches the empty path and nothing
    // longer, as the next row shows.
    QTest::addRow("empty pattern, empty path") << ""
                                               << "" << true;
    QTest::addRow("empty pattern, some path") << ""
                                              << "/h" << false;
}

// Passes no variables and default options, so the rows exercise the wildcard rules alone.
void TestFileScope::filePattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, path);
    QFETCH(bool, matches);
    const ScopePattern p(pattern, {}, ScopePattern::Options{});
    QCOMPARE(p.matches(path), matches);
}

void TestFileScope::variablesAreLiteral()
{
    // Wildcard characters in a folder name match only themselves.
    const ScopePattern weird(u"$HOME/*", {{QStringLiteral("HOME"), QStringLiteral("/tmp/we*rd")}},
                             ScopePattern::Options{});
    // text() shows the inserted star and the wildcard star alike. The difference is visible only
    // through matches() below.
    QCOMPARE(weird.text(), QStringLiteral("/tmp/we*rd/*"));
    QVERIFY(weird.matches(u"/tmp/we*rd/x"));
    // If the star from the folder name worked as a wildcard, it would take the "X" and admit a
    // different folder.
    QVERIFY(!weird.matches(u"/tmp/weXrd/x"));

    // A root home folder gives "/*", not "//*".
    const ScopePattern root(u"$HOME/*", {{QStringLiteral("HOME"), QStringLiteral("/")}}, ScopePattern::Options{});
    QVERIFY(root.matches(u"/x"));
    // Only that join collapses: a value without a trailing "/" keeps the
    // pattern's separator, and a "//" written in the pattern stays.
    const ScopePattern plain(u"$HOME/*", {{QStringLiteral("HOME"), QStringLiteral("/h")}}, ScopePattern::Options{});
    QCOMPARE(plain.text(), QStringLiteral("/h/*"));
    // The value ends in "/" and the pattern continues with "//x". One separator goes at the join,
    // leaving "/h//x" rather than "/h///x".
    const ScopePattern doubled(u"$HOME//x", {{QStringLiteral("HOME"), QStringLiteral("/h/")}}, ScopePattern::Options{});
    QCOMPARE(doubled.text(), QStringLiteral("/h//x"));
    const ScopePattern written(u"a//b", {}, ScopePattern::Options{});
    // matches() compares the text as given, so a caller that wants "a//b" and "a/b" treated alike
    // has to normalise the path first.
    QVERIFY(!written.matches(u"a/b"));
    QVERIFY(written.matches(u"a//b"));

    // An unknown variable stays as written; $APPCONFIG is not $APP + "CONFIG".
    const ScopePattern unknown(
        u"$NOPE/$APPCONFIG/x",
        {{QStringLiteral("APP"), QStringLiteral("/wrong")}, {QStringLiteral("APPCONFIG"), QStringLiteral("c")}},
        ScopePattern::Options{});
    // The longest variable name wins: "$APPCONFIG" becomes "c", where a prefix match on "$APP"
    // would give "/wrongCONFIG".
    QCOMPARE(unknown.text(), QStringLiteral("$NOPE/c/x"));
}

// These rows are judged by the application's configured HTTP scope, so a change to that
// configuration can change their outcome.
void TestFileScope::httpPattern_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");

    QTest::addRow("https") << "https://console.example/public/api/x?y=1#z" << true;
    QTest::addRow("http with port") << "http://127.0.0.1:9091/api/v1/power/get/running/state" << true;
    // The scheme with both slashes is enough; the part after it may be empty.
    QTest::addRow("http, nothing after") << "http://" << true;
    QTest::addRow("ftp") << "ftp://127.0.0.1/x" << false;
    QTest::addRow("file") << "file:///etc/passwd" << false;
    QTest::addRow("data") << "data:text/plain,hi" << false;
    QTest::addRow("ws") << "ws://127.0.0.1/" << false;
    // The text starts with "http", but the next character is neither ":" nor the "s" of https.
    QTest::addRow("scheme as prefix only") << "httpx://a" << false;
    QTest::addRow("no scheme") << "127.0.0.1:9091/x" << false;
    // The match starts at the first character, so an allowed scheme further along in the address
    // does not count.
    QTest::addRow("https in the path") << "ftp://a/https://b" << false;
    QTest::addRow("http with one slash") << "http:/x" << false;
    QTest::addRow("https with one slash") << "https:/x" << false;
}

void TestFileScope::httpPattern()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const HttpScope scope(appConfig().httpScope);
    QCOMPARE(scope.allows(url), allowed);
}

// The test is on spelling alone: a component counts when it is exactly "..", with "/" as the only
// separator. Where the path would lead plays no part, so "/.." counts although it resolves to the
// root.
void TestFileScope::parentComponent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("parent");

    QTest::addRow("alone") << ".." << true;
    QTest::addRow("leading") << "../x" << true;
    QTest::addRow("inside") << "ovrin/../../etc/passwd" << true;
    QTest::addRow("trailing") << "ovrin/.." << true;
    QTest::addRow("absolute") << "/.." << true;
    QTest::addRow("name starting with dots") << "..ovrin" << false;
    QTest::addRow("name ending with dots") << "ovrin.." << false;
    QTest::addRow("three dots") << "a/..." << false;
    QTest::addRow("current folder") << "./a/." << false;
    // The C++ literal is the four characters ..\x, which form one component and so are not equal
    // to "..".
    QTest::addRow("backslash is part of a name") << "..\\x" << false;
    QTest::addRow("empty") << "" << false;
}

void TestFileScope::parentComponent()
{
    QFETCH(QString, path);
    QFETCH(bool, parent);
    QCOMPARE(hasParentComponent(path), parent);
}

// Normalising works on the text: empty and "." components go, and so does a trailing separator.
// Relative paths stay relative.
void TestFileScope::normalize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normalized");

    QTest::addRow("dots and doubled separators") << "/h//a/./b/"
                                                 << "/h/a/b";
    QTest::addRow("relative") << "./a//b"
                              << "a/b";
    QTest::addRow("root") << "/"
                          << "/";
    // Dropping empty components would leave nothing here, so the root needs to keep its single
    // separator.
    QTest::addRow("doubled root") << "//"
                                  << "/";
    // Folding this to "/b" would be wrong if "a" were a link, because ".." then leads to the
    // parent of the link's target.
    QTest::addRow("parent kept") << "/a/../b"
                                 << "/a/../b";
    QTest::addRow("hidden kept") << "/h/.ovrin"
                                 << "/h/.ovrin";
}

void TestFileScope::normalize()
{
    QFETCH(QString, path);
    QFETCH(QString, normalized);
    QCOMPARE(normalizePath(path), normalized);
}

// Judges paths by the configured patterns with three fixed folders put in, so the outcome does not
// depend on the user who runs the test.
void TestFileScope::configuredFileScope_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");

    QTest::addRow("file in home") << "/home/u/notes.txt" << true;
    QTest::addRow("ovrin folder") << "/home/u/ovrin" << true;
    QTest::addRow("environment file") << "/home/u/ovrin/env.json" << true;
    QTest::addRow("capitals") << "/home/u/OVRIN/ENV.JSON" << true;
    // Case is ignored in the inserted home folder too, not just in the part written in the
    // pattern.
    QTest::addRow("capitals in the home folder") << "/HOME/U/ovrin/env.json" << true;
    QTest::addRow("two levels below ovrin") << "/home/u/ovrin/sub/env.json" << false;
    QTest::addRow("hidden file in home") << "/home/u/.ovrin" << false;
    QTest::addRow("hidden file in ovrin") << "/home/u/ovrin/.env.json" << false;
    QTest::addRow("home itself") << "/home/u" << false;
    QTest::addRow("other folder in home") << "/home/u/docs/x" << false;
    // "/home/u2" begins with the text "/home/u", but the next character is "2" where a separator
    // is required.
    QTest::addRow("sibling of home") << "/home/u2/x" << false;
    QTest::addRow("outside") << "/etc/passwd" << false;
    // A wildcard would refuse the leading dot of ".config", so this folder passes only because its
    // dot is matched literally. "Other settings" below shows that its neighbours stay out.
    QTest::addRow("settings folder") << "/home/u/.config/com.ovrin.client/settings.json" << true;
    QTest::addRow("data folder") << "/home/u/.local/share/com.ovrin.client/state.json" << true;
    QTest::addRow("other settings") << "/home/u/.config/other/x" << false;
    QTest::addRow("below the settings folder") << "/home/u/.config/com.ovrin.client/a/b" << false;
}

void TestFileScope::configuredFileScope()
{
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    // The folders are positional: home, settings, data. A missing one is given as an empty string,
    // as in unknownFolderDropsPattern().
    const FileScope scope(appConfig().fileScope,
                          {QStringLiteral("/home/u"), QStringLiteral("/home/u/.config/com.ovrin.client"),
                           QStringLiteral("/home/u/.local/share/com.ovrin.client")});
    QCOMPARE(scope.allows(path), allowed);
}

void TestFileScope::unknownFolderDropsPattern()
{
    // Without a home folder "$HOME/*" must not become "/*".
    const FileScope scope(appConfig().fileScope, {QString(), QStringLiteral("/c"), QStringLiteral("/d")});
    QVERIFY(!scope.allows(u"/x"));
    QVERIFY(!scope.allows(u"/ovrin/x"));
    // Only patterns that use the unknown folder go; the settings folder still works.
    QVERIFY(scope.allows(u"/c/x"));
}

void TestFileScope::pathToTest()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The temporary folder may itself lie behind a link. Starting from its canonical form keeps
    // the expected strings equal to resolved results.
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    QVERIFY(QDir(root).mkpath(u"real/dir"_qs));
    QFile file(root + u"/real/dir/f"_qs);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::link(root + u"/real/dir"_qs, root + u"/link"_qs));
    // "real/nowhere" does not exist, so neither the target nor its folder can be made canonical.
    QVERIFY(QFile::link(root + u"/real/nowhere/x"_qs, root + u"/dangling"_qs));
    // symlink() stores "dir/new" as given. It has to be read from "real", the folder holding the
    // link, and not from the working folder.
    QVERIFY(::symlink("dir/new", QFile::encodeName(root + u"/real/rel"_qs).constData()) == 0);
    // The two links point at each other. The first may be created before its target exists, since
    // a link only stores text.
    QVERIFY(QFile::link(root + u"/loop2"_qs, root + u"/loop1"_qs));
    QVERIFY(QFile::link(root + u"/loop1"_qs, root + u"/loop2"_qs));

    // Existing: canonical, through the link.
    QCOMPARE(tested(root + u"/link/f"_qs), root + u"/real/dir/f"_qs);
    // Missing, below a link: the canonical folder plus the name.
    QCOMPARE(tested(root + u"/link/new"_qs), root + u"/real/dir/new"_qs);
    // Missing and plain: unchanged apart from "." and doubled separators.
    QCOMPARE(tested(root + u"/real/./none//x"_qs), root + u"/real/none/x"_qs);
    // A dangling link is judged where it points.
    QCOMPARE(tested(root + u"/dangling"_qs), root + u"/real/nowhere/x"_qs);
    // A relative dangling link is resolved from the folder it is in.
    QCOMPARE(tested(root + u"/real/rel"_qs), root + u"/real/dir/new"_qs);
    // A loop cannot be resolved at all.
    QVERIFY(!FileScope::pathToTest(root + u"/loop1"_qs));
    // A folder that cannot be resolved fails the whole path; it does not fall back to the path as
    // written.
    QVERIFY(!FileScope::pathToTest(root + u"/loop1/x"_qs));
}

void TestFileScope::links_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");

    QTest::addRow("https") << "https://ovrin.example/docs" << true;
    QTest::addRow("http") << "http://ab" << true;
    QTest::addRow("mailto") << "mailto:owner@ovrin.example" << true;
    QTest::addRow("tel") << "tel:0123456" << true;
    QTest::addRow("non-ASCII host") << "https://\u00e9t\u00e9.example" << true;
    // The digits-only number above passes; the plus sign is what makes this one fail.
    QTest::addRow("tel with plus") << "tel:+49123" << false;
    QTest::addRow("one character after the scheme") << "https://a" << false;
    QTest::addRow("scheme only") << "mailto:" << false;
    QTest::addRow("javascript") << "javascript:alert(1)" << false;
    QTest::addRow("file") << "file:///etc/passwd" << false;
    QTest::addRow("ftp") << "ftp://ovrin.example/x" << false;
    // Nothing is trimmed first, so the blank keeps the scheme from standing at the start.
    QTest::addRow("leading blank") << " https://ovrin.example" << false;
    // Links are compared with case, unlike file paths in the scope.
    QTest::addRow("scheme in capitals") << "HTTPS://ovrin.example" << false;
}

void TestFileScope::links()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(linkAllowed(url), allowed);
}

// Sets up a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestFileScope)
#include "tst_filescope.moc"
