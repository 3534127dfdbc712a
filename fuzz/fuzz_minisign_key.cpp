// Minisign public keys: the key file's text, and the stored Base64 form.

#include "fuzzsupport.h"
#include "minisign.h"

using namespace ovrin::update::minisign;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const auto key = PublicKey::parse(input);
    if (key)
        FUZZ_CHECK(keyIdText(key.value().keyId).size() == 16);
    const auto stored = PublicKey::fromBase64(QString::fromLatin1(input));
    if (stored) {
        // The stored form is the Base64 of a key file (or of its key line).
        FUZZ_CHECK(!input.trimmed().isEmpty());
    }
    return 0;
}
