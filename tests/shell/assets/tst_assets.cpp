// The compiled-in asset table: lookup, fallbacks, MIME types and the
// program's own scheme, which refuses every other origin.

#include "assetscheme.h"
#include "assettable.h"

#include <QNetworkReply>
#include <QTemporaryFile>

#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace ovrin;

namespace {

// Runs `fn` with the error output sent to a temporary file; returns what it wrote.
template <typename F>
QString captureStderr(F fn)
{
    QTemporaryFile file;
    // Returned as text so that the caller's comparison fails and shows the reason.
    if (!file.open())
        return QStringLiteral("<no temporary file>");
    // Pushes out text buffered earlier while descriptor 2 still points to the real error output;
    // otherwise it would end up in the capture.
    std::fflush(stderr);
    // Keeps a second descriptor for the real output, since dup2 closes what 2 referred to.
    // Redirecting the descriptor also catches writes that bypass the stderr stream.
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    fn();
    // Must come before descriptor 2 is restored, or buffered output of fn would go to the real
    // error output.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Both descriptors share one file position, which the writes have moved to the end, so reading
    // needs a rewind.
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Keeps no state between tests. The same table is approached by path, by picture name, through
// serve and through a network manager.
class TestAssets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyEntryDecompresses()
    {
        const QStringList paths = assets::paths();
        QVERIFY(paths.contains(QStringLiteral("/index.html")));
        QVERIFY(paths.contains(QStringLiteral("/favicon.ico")));
        for (const QString &path : paths) {
            QVERIFY2(path.startsWith(u'/'), qPrintable(path));
            // Reads each entry in full, so a damaged one is reported under its own path.
            QVERIFY2(assets::read(path).has_value(), qPrintable(path));
        }
        // Pictures sit under /assets/ with a content hash behind a "-".
        const QUrl gpu = assets::urlFor(QStringLiteral("gpus_working"));
        // Matches the shape of the hash instead of its value, so replacing the picture does not
        // break the test.
        QVERIFY(QRegularExpression(QStringLiteral("^/assets/gpus_working-[0-9a-f]{8}\\.png$"))
                    .match(gpu.path())
                    .hasMatch());
        QVERIFY(assets::urlFor(QStringLiteral("nothing")).isEmpty());
    }

    // A path with no entry is logged and ends at /index.html. The log line names the stripped path
    // with ".html" added, even when that page does not exist either, as with Dashboard.
    void lookup_data()
    {
        QTest::addColumn<QString>("urlPath");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message"); // the not-found line, if any
        QTest::newRow("empty path") << ""
                                    << "/index.html"
                                    << "";
        QTest::newRow("exact") << "/favicon.ico"
                               << "/favicon.ico"
                               << "";
        // %69 is the letter i, so decoding has to happen before the lookup for this to count as an
        // exact hit without a message.
        QTest::newRow("percent-decoded") << "/%69ndex.html"
                                         << "/index.html"
                                         << "";
        QTest::newRow("route path falls back") << "/Dashboard"
                                               << "/index.html"
                                               << "Asset `Dashboard` not found; fallback to Dashboard.html";
        QTest::newRow("index by name") << "/index"
                                       << "/index.html"
                                       << "Asset `index` not found; fallback to index.html";
        // Unlike the empty path, a lone slash is looked up: removing it leaves an empty name,
        // hence the odd ".html" in the message.
        QTest::newRow("bare slash") << "/"
                                    << "/index.html"
                                    << "Asset `` not found; fallback to .html";
        // The byte FF cannot occur in UTF-8, so decoding puts the replacement character U+FFFD in
        // its place.
        QTest::newRow("invalid utf-8") << "/%FF"
                                       << "/index.html"
                                       << QStringLiteral("Asset `\uFFFD` not found; fallback to \uFFFD.html");
    }

    void lookup()
    {
        QFETCH(QString, urlPath);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        std::optional<QString> found;
        const QString written = captureStderr([&] { found = assets::resolve(urlPath); });
        QCOMPARE(found.value_or(QString()), answer);
        // Compares everything written, including the final newline. Rows without a message
        // therefore demand complete silence.
        QCOMPARE(written, message.isEmpty() ? QString() : message + u'\n');
    }

    void mimeTypes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("mime");
        // Picture addresses contain a content hash, so the URL is asked for by name and not
        // written out.
        QTest::newRow("png") << assets::urlFor(QStringLiteral("accountBg1")).toString() << "image/png";
        QTest::newRow("icon") << "ovrin://localhost/favicon.ico"
                              << "image/vnd.microsoft.icon";
        QTest::newRow("svg") << "ovrin://localhost/mark.svg"
                             << "image/svg+xml";
    }

    void mimeTypes()
    {
        QFETCH(QString, url);
        QFETCH(QString, mime);
        const auto asset = assets::serve(QUrl(url));
        QVERIFY(asset);
        QCOMPARE(asset->mimeType, mime);
    }

    // Scheme and host must both match: one refused row keeps the scheme and changes the host,
    // another keeps localhost and changes the scheme.
    void schemeServesOnlyTheProgram_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("served");
        QTest::newRow("root") << "ovrin://localhost" << true;
        QTest::newRow("picture") << assets::urlFor(QStringLiteral("disk")).toString() << true;
        QTest::newRow("other host") << "ovrin://example.org/index.html" << false;
        QTest::newRow("http") << "http://127.0.0.1:1/index.html" << false;
        QTest::newRow("https") << "https://localhost/index.html" << false;
    }

    void schemeServesOnlyTheProgram()
    {
        QFETCH(QString, url);
        QFETCH(bool, served);
        assets::AssetNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
        // Connected only after get() has returned, so this relies on finished being emitted later
        // from the event loop; a signal sent inside get() would be missed and the wait would time
        // out.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->error() == QNetworkReply::NoError, served);
        if (served)
            QVERIFY(!reply->readAll().isEmpty());
        reply->deleteLater();
    }
};

// No window system is needed, only an event loop for the replies.
QTEST_GUILESS_MAIN(TestAssets)
#include "tst_assets.moc"
