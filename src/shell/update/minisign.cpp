/*
 * Turns minisign key and signature texts into fixed-size arrays and checks them with libsodium.
 * Both parse() functions split the text into lines, decode strictly and test the decoded length
 * before copying fields out. verify() first runs checkSignature(), which also initialises the
 * library for the calls that follow, and then checks the file content either whole or through a
 * running hash, as the signature's algorithm demands. Each failure comes back as an Expected
 * carrying a message, and the first one ends the work.
 */
#include "minisign.h"

#include <QFile>
#include <QIODevice>
#include <QList>

#include <sodium.h>

#include <cstring>
#include <vector>

namespace ovrin::update::minisign {
namespace {

constexpr QByteArrayView kUntrusted = "untrusted comment: ";
constexpr QByteArrayView kTrusted = "trusted comment: ";
// Compared with the whole line, prefix included.
constexpr qsizetype kMaxCommentBytes = 8192;
constexpr qsizetype kChunkBytes = 256 * 1024;

bool sodiumReady()
{
    // sodium_init() returns 1 when the library was already initialised, so only a negative result
    // is a failure. The static runs it once, even with several threads, and keeps a failure for
    // the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Lines without their "\r\n" or "\n"; a final line break adds no empty line.
QList<QByteArrayView> splitLines(QByteArrayView text)
{
    // The views point into `text`, which has to outlive them.
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        // Steps over the line break. "a\r\nb\n" gives "a" and "b": after "b" `start` is 5, the
        // size of the text, and the loop ends. Empty lines in the middle are kept and count
        // towards the callers' line totals.
        start = end + 1;
    }
    return lines;
}

std::optional<QByteArray> strictBase64(QByteArrayView text)
{
    // Without the abort option Qt skips characters that are not Base64, and a damaged line could
    // still decode. Only surrounding white space is tolerated.
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toByteArray(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// Does no bounds check: the caller must already know that `from` holds at least `offset` + N
// bytes.
template <size_t N>
void copyInto(std::array<unsigned char, N> &out, const QByteArray &from, qsizetype offset)
{
    std::memcpy(out.data(), from.constData() + offset, N);
}

template <typename T>
Expected<T> fail(const QString &why)
{
    return Expected<T>::failure(why);
}

} // namespace

QString keyIdText(const KeyId &id)
{
    quint64 n = 0;
    // Starts at the last byte because it is the most significant: the bytes 01 02 03 04 05 06 07
    // 08 print as 0807060504030201. The fixed width of 16 keeps leading zeros.
    for (int i = 7; i >= 0; --i)
        n = (n << 8) | id[size_t(i)];
    return QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0')).toUpper();
}

Expected<PublicKey> PublicKey::parse(QByteArrayView text)
{
    const QList<QByteArrayView> lines = splitLines(text);
    QByteArrayView keyLine;
    if (lines.size() == 1) {
        keyLine = lines[0];
    } else if (lines.size() == 2) {
        if (!lines[0].startsWith(kUntrusted))
            return fail<PublicKey>(QStringLiteral("public key: the first line is not an untrusted comment"));
        keyLine = lines[1];
    } else {
        return fail<PublicKey>(QStringLiteral("public key: expected 2 lines, found %1").arg(lines.size()));
    }
    const auto raw = strictBase64(keyLine);
    // The exact length makes the copies below stay in bounds: the id takes bytes 2 to 9 and the
    // key bytes 10 to 41.
    if (!raw || raw->size() != 2 + 8 + 32)
        return fail<PublicKey>(QStringLiteral("public key: the key line is not Base64 of 42 bytes"));
    if (!raw->startsWith("Ed"))
        return fail<PublicKey>(QStringLiteral("public key: unsupported algorithm"));
    PublicKey key;
    copyInto(key.keyId, *raw, 2);
    copyInto(key.key, *raw, 10);
    return key;
}

Expected<PublicKey> PublicKey::fromBase64(QStringView text)
{
    if (text.trimmed().isEmpty())
        return fail<PublicKey>(QStringLiteral("public key: none configured"));
    // A bare key line is itself valid Base64, so decoding succeeds for both stored forms. They
    // differ in the result: the bare line gives 42 bytes starting with "Ed", while an encoded file
    // gives text in which the key line alone takes 56 characters.
    const auto file = strictBase64(text.toLatin1());
    if (!file)
        return fail<PublicKey>(QStringLiteral("public key: the setting is not Base64"));
    // The stored form may also be the bare key line itself.
    if (file->size() == 42 && file->startsWith("Ed"))
        return parse(text.toLatin1());
    return parse(*file);
}

Expected<Signature> Signature::parse(QByteArrayView text)
{
    const QList<QByteArrayView> lines = splitLines(text);
    // Exactly four, so text appended after the global signature is refused rather than ignored.
    if (lines.size() != 4)
        return fail<Signature>(QStringLiteral("signature: expected 4 lines, found %1").arg(lines.size()));
    if (!lines[0].startsWith(kUntrusted) || lines[0].size() > kMaxCommentBytes)
        return fail<Signature>(QStringLiteral("signature: the first line is not an untrusted comment"));
    const auto raw = strictBase64(lines[1]);
    if (!raw || raw->size() != 2 + 8 + 64)
        return fail<Signature>(QStringLiteral("signature: the signature line is not Base64 of 74 bytes"));
    Signature sig;
    // The two algorithms differ only in the case of the second letter, so this comparison must
    // stay case-sensitive.
    if (raw->startsWith("ED"))
        sig.algorithm = Algorithm::Prehashed;
    else if (raw->startsWith("Ed"))
        sig.algorithm = Algorithm::Legacy;
    else
        return fail<Signature>(QStringLiteral("signature: unsupported algorithm"));
    copyInto(sig.keyId, *raw, 2);
    copyInto(sig.signature, *raw, 10);
    if (!lines[2].startsWith(kTrusted) || lines[2].size() > kMaxCommentBytes)
        return fail<Signature>(QStringLiteral("signature: the third line is not a trusted comment"));
    // Kept byte for byte, trailing spaces included, because the global signature covers these
    // bytes; trimming them would make a valid signature fail.
    sig.trustedComment = lines[2].sliced(kTrusted.size()).toByteArray();
    const auto global = strictBase64(lines[3]);
    if (!global || global->size() != 64)
        return fail<Signature>(QStringLiteral("signature: the global signature is not Base64 of 64 bytes"));
    copyInto(sig.globalSignature, *global, 0);
    return sig;
}

Expected<Done> checkSignature(const Signature &signature, const PublicKey &key)
{
    if (!sodiumReady())
        return fail<Done>(QStringLiteral("the crypto library failed to start"));
    // The id is only a label and proves nothing by itself. Comparing it first gives a clearer
    // message than a failed signature check would.
    if (signature.keyId != key.keyId)
        return fail<Done>(QStringLiteral("signed with key %1, expected key %2")
                              .arg(keyIdText(signature.keyId), keyIdText(key.keyId)));
    // The global signature binds the trusted comment to the file signature.
    QByteArray global(reinterpret_cast<const char *>(signature.signature.data()),
                      qsizetype(signature.signature.size()));
    // The signed message is the 64 signature bytes followed directly by the comment text without
    // its prefix. A changed comment, or one moved over from another signature, therefore fails.
    global += signature.trustedComment;
    if (crypto_sign_verify_detached(signature.globalSignature.data(),
                                    reinterpret_cast<const unsigned char *>(global.constData()), quint64(global.size()),
                                    key.key.data())
        != 0)
        return fail<Done>(QStringLiteral("the global signature (trusted comment) does not verify"));
    return Done{};
}

Expected<Done> verify(QIODevice &file, const Signature &signature, const PublicKey &key, const VerifyOptions &options)
{
    // Checked first: a forged signature file costs no reading of a large file.
    if (auto checked = checkSignature(signature, key); !checked)
        return checked;

    // Relaxed order is enough because the flag announces no other data. With a null `cancel` the
    // verification runs to its end.
    auto cancelled = [&] { return options.cancel && options.cancel->load(std::memory_order_relaxed); };

    if (signature.algorithm == Algorithm::Legacy) {
        // A sequential device cannot tell its size; -1 passes the test below and leaves the limit
        // to the read.
        const qint64 remaining = file.isSequential() ? -1 : file.size() - file.pos();
        if (remaining > options.maxLegacyBytes)
            return fail<Done>(QStringLiteral("legacy signature over %1 bytes refused (limit %2)")
                                  .arg(remaining)
                                  .arg(options.maxLegacyBytes));
        // The one extra byte exposes a file that is too large: with a limit of 100, a file of 100
        // bytes passes, while one of 101 fills the read and is refused.
        const QByteArray whole = file.read(options.maxLegacyBytes + 1);
        if (file.bytesAvailable() > 0 || whole.size() > options.maxLegacyBytes)
            return fail<Done>(
                QStringLiteral("legacy signature over more than %1 bytes refused").arg(options.maxLegacyBytes));
        if (cancelled())
            return fail<Done>(QStringLiteral("verification cancelled"));
        if (crypto_sign_verify_detached(signature.signature.data(),
                                        reinterpret_cast<const unsigned char *>(whole.constData()),
                                        quint64(whole.size()), key.key.data())
            != 0)
            return fail<Done>(QStringLiteral("the file signature does not verify"));
        return Done{};
    }

    crypto_generichash_state state;
    // No key and the maximum output of 64 bytes make this plain BLAKE2b-512; another length would
    // give a different hash and no signature would match.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        const qint64 n = file.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            return fail<Done>(QStringLiteral("reading the file failed: ") + file.errorString());
        if (n == 0)
            break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(buffer.data()), quint64(n));
        // Looked at after each chunk, so a cancellation waits for at most one read and hash of 256
        // KiB.
        if (cancelled())
            return fail<Done>(QStringLiteral("verification cancelled"));
    }
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    // The signed message here is the 64-byte hash itself, not the file's bytes.
    if (crypto_sign_verify_detached(signature.signature.data(), hash, sizeof hash, key.key.data()) != 0)
        return fail<Done>(QStringLiteral("the file signature does not verify"));
    return Done{};
}

Expected<Done> verifyFile(const QString &path, const Signature &signature, const PublicKey &key,
                          const VerifyOptions &options)
{
    QFile file(path);
    // verify() already reads in large chunks, so QFile's own buffer would bring nothing. A freshly
    // opened file stands at position 0, so all of it is covered.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail<Done>(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    return verify(file, signature, key, options);
}

} // namespace ovrin::update::minisign
