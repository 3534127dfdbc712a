#pragma once

// Minisign public keys and signatures, verified with libsodium.
//
// A public-key file is two lines: "untrusted comment: ..." and the Base64 of
// "Ed" + 8-byte key id + 32-byte Ed25519 key. A signature file is four lines:
// "untrusted comment: ...", the Base64 of the algorithm ("ED": the signature
// covers the BLAKE2b-512 hash of the file; legacy "Ed": the file itself) + key
// id + 64-byte signature, "trusted comment: <text>", and the Base64 of the
// global signature over signature || <text>.

#include "expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <atomic>

class QIODevice;

namespace ovrin::update::minisign {

using KeyId = std::array<unsigned char, 8>;

// Key id as minisign prints it: the 8 bytes as a little-endian number in
// upper-case hexadecimal.
QString keyIdText(const KeyId &id);

struct PublicKey
{
    KeyId keyId{};
    std::array<unsigned char, 32> key{};

    // Parses the text of a public-key file, or its bare key line.
    static Expected<PublicKey> parse(QByteArrayView text);
    // Parses the stored form: Base64 of the public-key file.
    static Expected<PublicKey> fromBase64(QStringView text);
};

enum class Algorithm {
    Prehashed, // "ED": Ed25519 over BLAKE2b-512 of the file
    Legacy, // "Ed": Ed25519 over the whole file
};

struct Signature
{
    Algorithm algorithm = Algorithm::Prehashed;
    KeyId keyId{};
    std::array<unsigned char, 64> signature{};
    QByteArray trustedComment; // the text after "trusted comment: "
    std::array<unsigned char, 64> globalSignature{};

    // Parses the text of a signature file.
    static Expected<Signature> parse(QByteArrayView text);
};

struct VerifyOptions
{
    // A legacy signature needs the whole file in memory; larger files are
    // refused rather than read.
    qint64 maxLegacyBytes = 64 * 1024 * 1024;
    // Set from another thread to stop a verification early (it then fails).
    const std::atomic<bool> *cancel = nullptr;
};

// Checks that `signature` was made with `key`: the key id and the global
// signature over the trusted comment. Needs no file, so a signature that fails
// here can be refused before anything is downloaded.
Expected<Done> checkSignature(const Signature &signature, const PublicKey &key);

// Runs checkSignature(), then
// reads `file` from its current position to the end, a chunk at a time, and
// checks the file signature. Nothing is held but one chunk for "ED".
Expected<Done> verify(QIODevice &file, const Signature &signature, const PublicKey &key,
                      const VerifyOptions &options = {});

// The same for a file on disk.
Expected<Done> verifyFile(const QString &path, const Signature &signature, const PublicKey &key,
                          const VerifyOptions &options = {});

} // namespace ovrin::update::minisign
