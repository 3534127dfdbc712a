#pragma once

// The road of a record reply into a screen: body text -> reply value -> good
// reply -> record -> the texts the screens show.

#include "formats.h"
#include "fuzzsupport.h"
#include "request.h"

#include <QJsonValue>
#include <QLocale>

#include <optional>

namespace fuzz {

inline void initRecords()
{
    quietQtLogging();
    // Day arithmetic runs in local time: a zone with summer time shows more.
    qputenv("TZ", "Europe/Berlin");
}

// `data` of a good reply to a body sent with status 200, as the screens read it.
inline std::optional<QJsonValue> goodData(const uint8_t *data, size_t size)
{
    const auto reply = ovrin::decodeReplyText(200, QString::fromUtf8(bytes(data, size)));
    if (!reply || !ovrin::isGoodReply(reply.value()))
        return std::nullopt;
    return ovrin::replyData(reply.value());
}

// Every way a screen shows one field.
inline void showField(const QJsonValue &value)
{
    (void)ovrin::displayAsReceived(value);
    (void)ovrin::displayAsReceived(value.toVariant());
    (void)ovrin::formatThousands(value);
    (void)ovrin::formatThousands(value.toVariant(), QLocale(QLocale::German));
    (void)ovrin::formatGiB(value);
    (void)ovrin::formatDuration(value);
    (void)ovrin::maskAccount(value);
    if (const auto number = ovrin::numberFromVariant(value.toVariant()))
        (void)ovrin::jsNumberToString(*number);
}

} // namespace fuzz
