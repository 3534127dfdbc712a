// The request layer's decoding of a reply: the body text (any status) to the
// reply value, and the callers' rule for a good reply.

#include "fuzzsupport.h"
#include "request.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // Two bytes of status (100 to 599), then the body as the relay hands it over.
    const int status = 100 + (data[0] << 8 | data[1]) % 500;
    const QString text = QString::fromUtf8(fuzz::bytes(data + 2, size - 2));

    QString error;
    const auto parsed = ovrin::parseJsonValue(text, &error);
    FUZZ_CHECK(parsed.has_value() == error.isEmpty());

    const auto decoded = ovrin::decodeReplyText(status, text);
    const bool success = status >= 200 && status <= 299;
    if (parsed) {
        FUZZ_CHECK(decoded && decoded.value() == *parsed);
    } else if (success) {
        FUZZ_CHECK(text.isEmpty() ? decoded && decoded.value() == QJsonValue(QJsonObject()) : !decoded);
        if (!decoded)
            FUZZ_CHECK(decoded.error().size() < 400); // quotes a bounded part of the body
    } else {
        FUZZ_CHECK(decoded && decoded.value() == QJsonValue(text));
    }
    if (!decoded)
        return 0;

    const QJsonValue &reply = decoded.value();
    const bool good = ovrin::isGoodReply(reply);
    const bool goodCode = ovrin::isGoodReply(reply, false);
    FUZZ_CHECK(!good || goodCode);
    FUZZ_CHECK(goodCode == (reply.isObject() && ovrin::codeIs200(ovrin::jsonMember(reply, "code"))));
    const QJsonValue replyData = ovrin::replyData(reply);
    FUZZ_CHECK(reply.isObject() || replyData.isUndefined());

    // The log form of any value is JSON that reads back (undefined aside).
    const QString logged = ovrin::jsonForLog(reply);
    if (!reply.isUndefined()) {
        const auto again = ovrin::parseJsonValue(logged);
        FUZZ_CHECK(again.has_value());
    }
    (void)ovrin::jsonForLog(replyData);
    return 0;
}
