// Minisign keys and signatures: parsing, verification of good and bad
// signatures in both algorithms, and agreement with the minisign tool.

#include "appconfig.h"
#include "minisign.h"
#include "updatetestkit.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ovrin;
using namespace ovrin::update;
using namespace ovrin::update::test;

namespace {

QByteArray base64Of(const QByteArray &raw) { return raw.toBase64(); }

// An unreadable file comes back as an empty array, the same as an empty one. The callers hand the
// result to a parser that refuses empty text, so a missing file shows up there as a parse error.
QByteArray fromFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True needs the complete array to be taken by write(). The QFile is closed as the function
// returns, which flushes its buffer, so the minisign tool can read the file right after.
bool toFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The signature file with its line `index` replaced.
QByteArray withLine(const QByteArray &file, int index, const QByteArray &line)
{
    // A line end at the end of the file gives an empty last element, which join() turns back into
    // that line end, so the other lines stay byte for byte the same. The index must name an
    // existing line: nothing checks it here.
    QList<QByteArray> lines = file.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

// Parses the signature, then verifies the data from memory. A parse error and a verification error
// come back through the same Expected, so a test that looks for a message also notices when the
// wrong stage refused.
Expected<Done> verifyBytes(const QByteArray &data, const QByteArray &sigText, const minisign::PublicKey &key,
                           minisign::VerifyOptions options = {})
{
    const auto sig = minisign::Signature::parse(sigText);
    if (!sig)
        return Expected<Done>::failure(sig.error());
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return minisign::verify(buffer, sig.value(), key, options);
}

} // namespace

// QTest runs all slots on one object, so both keys live for the whole run: signatures built in a
// _data function match the public key that the test function parses later.
class TestMinisign : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publicKeyForms();
    void compiledInKey();
    void publicKeyInvalid_data();
    void publicKeyInvalid();
    void signatureInvalid_data();
    void signatureInvalid();
    void verify_data();
    void verify();
    void legacyLimit();
    void cancelled();
    void interoperatesWithMinisignTool();

private:
    TestKey m_key;
    TestKey m_otherKey;
};

void TestMinisign::publicKeyForms()
{
    const QByteArray file = m_key.publicKeyFile();
    const QByteArray keyLine = file.split('\n').at(1);
    // Original line ends, CRLF, no final line end, and the key line without its comment: all four
    // must give the same id.
    const QList<QByteArray> forms{file, QByteArray(file).replace("\n", "\r\n"), file.trimmed(), keyLine};
    for (const QByteArray &form : forms) {
        const auto key = minisign::PublicKey::parse(form);
        QVERIFY2(key, qPrintable(key.error()));
        QCOMPARE(key.value().keyId, m_key.keyId());
    }
    // The stored setting: Base64 of the whole file, 152 characters for a
    // standard comment line.
    QCOMPARE(m_key.publicKeySetting().size(), 152);
    const auto stored = minisign::PublicKey::fromBase64(m_key.publicKeySetting());
    QVERIFY2(stored, qPrintable(stored.error()));
    QCOMPARE(stored.value().keyId, m_key.keyId());
    // The last word of the comment line is the key id as text, and the comparison is exact, so
    // keyIdText() has to match its digits and letter case.
    QCOMPARE(minisign::keyIdText(stored.value().keyId).toLatin1(), file.split('\n').at(0).split(' ').last());
}

void TestMinisign::compiledInKey()
{
    // The release key this build carries is one the check can use: a broken
    // setting would fail every update silently, at the user's.
    const QString setting = appConfig().updatePublicKey;
    QCOMPARE(setting.size(), 152);
    const auto key = minisign::PublicKey::fromBase64(setting);
    QVERIFY2(key, qPrintable(key.error()));
    // Its comment line names the key it holds.
    const QByteArray file = QByteArray::fromBase64(setting.toLatin1());
    // A setting that joins the comment line of one key to the key line of another still has the
    // right length, and is caught here.
    QCOMPARE(minisign::keyIdText(key.value().keyId).toLatin1(), file.split('\n').at(0).split(' ').last());
}

void TestMinisign::publicKeyInvalid_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray file = m_key.publicKeyFile();
    // The raw key is 42 bytes: two for the algorithm, eight for the key id, 32 for the key. The
    // rows cut it to 41, extend it to 43, or swap the first two bytes and keep the rest.
    const QByteArray keyRaw = QByteArray::fromBase64(file.split('\n').at(1));
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("three lines") << file + "extra\n";
    QTest::addRow("no untrusted comment") << withLine(file, 0, "comment: x");
    QTest::addRow("key not Base64") << withLine(file, 1, "RWQ!!!");
    QTest::addRow("key too short") << withLine(file, 1, base64Of(keyRaw.left(41)));
    QTest::addRow("key too long") << withLine(file, 1, base64Of(keyRaw + "x"));
    QTest::addRow("other algorithm") << withLine(file, 1, base64Of("EX" + keyRaw.mid(2)));
}

void TestMinisign::publicKeyInvalid()
{
    QFETCH(QByteArray, text);
    QVERIFY(!minisign::PublicKey::parse(text));
    // The outer Base64 is well formed in this call, so the refusal has to come from the text
    // inside it.
    QVERIFY(!minisign::PublicKey::fromBase64(QString::fromLatin1(text.toBase64())));
}

void TestMinisign::signatureInvalid_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray sig = m_key.sign("data");
    // Two algorithm bytes, eight of key id and 64 of signature make 74, so 73 is one short; the
    // global signature is 64 bytes, and its row has 63.
    const QByteArray raw = QByteArray::fromBase64(sig.split('\n').at(1));
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("three lines") << sig.split('\n').mid(0, 3).join('\n');
    QTest::addRow("no untrusted comment") << withLine(sig, 0, "signature");
    QTest::addRow("signature not Base64") << withLine(sig, 1, "RUQ@@@");
    QTest::addRow("signature short") << withLine(sig, 1, base64Of(raw.left(73)));
    QTest::addRow("unknown algorithm") << withLine(sig, 1, base64Of("Ex" + raw.mid(2)));
    QTest::addRow("no trusted comment") << withLine(sig, 2, "comment: timestamp:1");
    QTest::addRow("global signature short") << withLine(sig, 3, base64Of(QByteArray(63, 'x')));
}

void TestMinisign::signatureInvalid()
{
    QFETCH(QByteArray, text);
    QVERIFY(!minisign::Signature::parse(text));
}

void TestMinisign::verify_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QString>("error"); // empty: verifies

    const QByteArray data = fakeExecutable(QByteArray(300000, 'p') + "end");
    // One flipped bit in the id. sign() is given it below to label a signature that m_key really
    // made, so the refusal must come from comparing ids.
    std::array<unsigned char, 8> otherId = m_key.keyId();
    otherId[0] ^= 0x01;

    for (auto algorithm : {TestKey::Algorithm::Prehashed, TestKey::Algorithm::Legacy}) {
        const char *name = algorithm == TestKey::Algorithm::Prehashed ? "ED" : "Ed";
        const QByteArray good = m_key.sign(data, algorithm);
        QByteArray tampered = data;
        tampered[200000] = 'q';
        QTest::addRow("%s good", name) << data << good << QString();
        QTest::addRow("%s good, CRLF lines", name) << data << QByteArray(good).replace("\n", "\r\n") << QString();
        QTest::addRow("%s one byte changed", name) << tampered << good << "file signature";
        QTest::addRow("%s truncated", name) << data.left(data.size() - 1) << good << "file signature";
        QTest::addRow("%s byte appended", name) << data + "x" << good << "file signature";
        QTest::addRow("%s signed by another key", name)
            << data << m_otherKey.sign(data, algorithm) << "signed with key";
        QTest::addRow("%s wrong key id", name)
            << data << m_key.sign(data, algorithm, "timestamp:1", &otherId) << "signed with key";
        // The file signature does not cover the trusted comment; the global signature does, so
        // that is the check that must fail.
        QTest::addRow("%s trusted comment changed", name)
            << data << withLine(good, 2, "trusted comment: timestamp:1700000000\tfile:other") << "global signature";
        QByteArray raw = QByteArray::fromBase64(good.split('\n').at(1));
        // The signature starts at offset 10, after algorithm and key id, so this hits its eleventh
        // byte. The global signature covers those bytes too, and the expected text shows that it
        // is checked before the file signature.
        raw[20] = char(raw[20] ^ 0x40);
        QTest::addRow("%s signature bit flipped", name)
            << data << withLine(good, 1, raw.toBase64()) << "global signature";
    }
    // The algorithm is covered by nothing but the file signature: a prehashed
    // signature relabelled as legacy must not verify.
    QByteArray relabelled = QByteArray::fromBase64(m_key.sign(data).split('\n').at(1));
    // 'D' becomes 'd'. Ed25519 gives the same signature for the same input, so the bytes from the
    // first sign() call still fit the global signature from the second, and the failure is left to
    // the file signature.
    relabelled[1] = 'd';
    QTest::addRow("ED relabelled Ed") << data << withLine(m_key.sign(data), 1, relabelled.toBase64())
                                      << "file signature";
    QTest::addRow("empty file") << QByteArray() << m_key.sign(QByteArray()) << QString();
}

void TestMinisign::verify()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, signature);
    QFETCH(QString, error);
    const auto key = minisign::PublicKey::parse(m_key.publicKeyFile());
    QVERIFY(key);
    const auto result = verifyBytes(data, signature, key.value());
    if (error.isEmpty()) {
        QVERIFY2(result, qPrintable(result.error()));
    } else {
        QVERIFY(!result);
        QVERIFY2(result.error().contains(error), qPrintable(result.error()));
    }
}

void TestMinisign::legacyLimit()
{
    const QByteArray data = fakeExecutable(QByteArray(4096, 'x'));
    const auto key = minisign::PublicKey::parse(m_key.publicKeyFile()).value();
    minisign::VerifyOptions options;
    // The limit is inclusive: data of exactly this size passes, and a limit one byte lower refuses
    // it.
    options.maxLegacyBytes = data.size();
    QVERIFY(verifyBytes(data, m_key.sign(data, TestKey::Algorithm::Legacy), key, options));
    options.maxLegacyBytes = data.size() - 1;
    const auto refused = verifyBytes(data, m_key.sign(data, TestKey::Algorithm::Legacy), key, options);
    QVERIFY(!refused);
    QVERIFY2(refused.error().contains("legacy"), qPrintable(refused.error()));
    // The prehashed form has no such limit.
    QVERIFY(verifyBytes(data, m_key.sign(data), key, options));
}

void TestMinisign::cancelled()
{
    const QByteArray data(1 << 20, 'c');
    const auto key = minisign::PublicKey::parse(m_key.publicKeyFile()).value();
    // Set before the call, so the outcome does not depend on timing.
    std::atomic<bool> cancel{true};
    minisign::VerifyOptions options;
    options.cancel = &cancel;
    const auto result = verifyBytes(data, m_key.sign(data), key, options);
    QVERIFY(!result);
    QVERIFY(result.error().contains("cancelled"));
}

void TestMinisign::interoperatesWithMinisignTool()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("minisign"));
    if (tool.isEmpty())
        QSKIP("the minisign tool is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning() << "minisign" << args << "failed:" << p.readAll();
            return false;
        }
        return true;
    };
    const QString pub = dir.filePath("tool.pub"), sec = dir.filePath("tool.key"), file = dir.filePath("package");
    // -W makes a key without a password; with one, the tool would wait for input.
    QVERIFY(run({"-G", "-W", "-p", pub, "-s", sec}));
    const QByteArray data = fakeExecutable(QByteArray(100000, 'm'));
    QVERIFY(toFile(file, data));

    // Signatures made by the tool, both algorithms, verify here; the tool's
    // public-key file parses, directly and as the stored Base64 form.
    const auto key = minisign::PublicKey::fromBase64(QString::fromLatin1(fromFile(pub).toBase64()));
    QVERIFY2(key, qPrintable(key.error()));
    for (const QStringList &extra : {QStringList(), QStringList{"-l"}}) {
        // Each pass overwrites package.minisig, so the signature is read back before the next one.
        QVERIFY(run(QStringList{"-S", "-s", sec, "-m", file, "-t", "release 0.0.2"} + extra));
        const auto sig = minisign::Signature::parse(fromFile(file + ".minisig"));
        QVERIFY2(sig, qPrintable(sig.error()));
        QCOMPARE(sig.value().algorithm, extra.isEmpty() ? minisign::Algorithm::Prehashed : minisign::Algorithm::Legacy);
        QCOMPARE(sig.value().trustedComment, QByteArray("release 0.0.2"));
        const auto ok = minisign::verifyFile(file, sig.value(), key.value());
        QVERIFY2(ok, qPrintable(ok.error()));
        QVERIFY(!verifyBytes(data + "x", fromFile(file + ".minisig"), key.value()));
    }

    // Signatures made by the test key verify with the tool, so the test
    // key's files are real minisign files.
    QVERIFY(toFile(dir.filePath("test.pub"), m_key.publicKeyFile()));
    for (auto algorithm : {TestKey::Algorithm::Prehashed, TestKey::Algorithm::Legacy}) {
        QVERIFY(toFile(file + ".minisig", m_key.sign(data, algorithm)));
        // The tool reports a bad signature through its exit code, which run() turns into false.
        QVERIFY(run({"-V", "-q", "-p", dir.filePath("test.pub"), "-m", file}));
    }
}

QTEST_GUILESS_MAIN(TestMinisign)
#include "tst_minisign.moc"
