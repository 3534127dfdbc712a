/*
 * Turns the raw bytes of a reply into text, with the charset parameter of its content type
 * choosing the decoder.
 */
#include "replybody.h"

#include "shelllog.h"

#include <QList>
#include <QStringDecoder>

namespace ovrin::shell {

QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type itself, so parameters start at 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        // A lone quote mark both starts and ends the value; the size check leaves it as it is.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString decodeReplyBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        // Qt 6.4 knows the UTF family and ISO-8859-1 itself and, built with
        // ICU as on Debian, every charset ICU knows.
        QStringDecoder decoder(charset.constData());
        // Only a name that the decoder rejects falls through to UTF-8.
        if (decoder.isValid())
            return decoder.decode(body);
        qCDebug(lcShell) << "unknown charset" << charset << "- decoding as UTF-8";
    }
    return QString::fromUtf8(body);
}

} // namespace ovrin::shell
