#pragma once

#include <QByteArray>
#include <QString>

// How the relay turns a reply body into text.
namespace ovrin::shell {

// The charset parameter of a Content-Type value ("text/html; charset=latin1"
// gives "latin1"), quotes removed; empty when there is none.
QByteArray charsetOf(const QByteArray &contentType);

// The body decoded with the charset that the content type names, or as UTF-8
// when it names none or one that is unknown. Invalid sequences become U+FFFD.
QString decodeReplyBody(const QByteArray &body, const QByteArray &contentType);

} // namespace ovrin::shell
