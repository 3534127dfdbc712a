// The relay's decoding of a reply body with the charset its content type
// names. Input: the Content-Type value, a NUL, the body.

#include "fuzzsupport.h"
#include "replybody.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [contentType, body] = fuzz::splitAtNul(fuzz::bytes(data, size));
    const QByteArray charset = ovrin::shell::charsetOf(contentType);
    FUZZ_CHECK(charset.size() <= contentType.size());
    const QString text = ovrin::shell::decodeReplyBody(body, contentType);
    // No charset: the body is read as UTF-8.
    if (charset.isEmpty())
        FUZZ_CHECK(text == QString::fromUtf8(body));
    // Whatever the charset, every byte gives at most a few characters.
    FUZZ_CHECK(text.size() <= 4 * body.size() + 4);
    return 0;
}
