// Minisign signature files, checked against a fixed key and a small file.

#include "fuzzsupport.h"
#include "minisign.h"

#include <QBuffer>

using namespace ovrin::update::minisign;

namespace {

// A key made for these runs only (its secret half was thrown away); the seed
// signatures were made with it over kFile, so runs reach every check.
const char kKey[] = "untrusted comment: minisign public key 6E44E1AFF67B2FCD\n"
                    "RWTNL3v2r+FEbjifX0buRQJm0hbSr2t86uYqqcil4/NanLcjKztOsFtQ\n";
const char kFile[] = "package bytes";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto key = PublicKey::parse(QByteArrayView(kKey));
    FUZZ_CHECK(key.ok());
    const auto signature = Signature::parse(fuzz::bytes(data, size));
    if (!signature)
        return 0;
    FUZZ_CHECK(keyIdText(signature.value().keyId).size() == 16);
    (void)checkSignature(signature.value(), key.value());
    QByteArray file(kFile);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    VerifyOptions options;
    options.maxLegacyBytes = 1024;
    (void)verify(buffer, signature.value(), key.value(), options);
    return 0;
}
