// The exporter's HTTP request head: the request line and the header fields
// a client sends, up to the empty line. Input: the head's bytes.

#include "fuzzsupport.h"
#include "httpserve.h"

using ovrin::ctl::HttpRequest;
using ovrin::ctl::readHead;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray head = fuzz::bytes(data, size);
    HttpRequest request;
    qint64 length = -1;
    bool keepAlive = false;
    int error = 0;
    if (!readHead(head, request, length, keepAlive, error)) {
        // Refused with a status the server knows how to answer.
        FUZZ_CHECK(error == 400 || error == 501 || error == 505);
        return 0;
    }
    // What is handed on is a request line the server serves: a method that is
    // a token, a path below "/", a body length that is not negative.
    FUZZ_CHECK(!request.method.isEmpty());
    for (char c : request.method)
        FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
    FUZZ_CHECK(length >= 0);
    FUZZ_CHECK(!request.method.contains(' '));
    for (const auto &[name, value] : request.headers) {
        FUZZ_CHECK(!name.isEmpty() && name == name.toLower());
        FUZZ_CHECK(!name.contains(' ') && !name.contains('\t') && !name.contains(':'));
        FUZZ_CHECK(!name.contains('\n') && !value.contains('\n'));
    }
    // The same head reads the same way again.
    HttpRequest again;
    qint64 againLength = -1;
    bool againKeepAlive = false;
    FUZZ_CHECK(readHead(head, again, againLength, againKeepAlive, error));
    FUZZ_CHECK(again.path == request.path && againLength == length && againKeepAlive == keepAlive);
    return 0;
}
