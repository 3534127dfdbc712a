#include "formatsqml.h"

#include "formats.h"

#include <QJSValue>

namespace ovrin {

namespace {

// Values QML could not turn into plain variants (arrays, functions) arrive as
// QJSValue; give the formats what the value holds.
QVariant plain(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

} // namespace

Formats::Formats(QObject *parent) : QObject(parent) {}

QString Formats::formatDuration(const QVariant &seconds) const { return ovrin::formatDuration(plain(seconds)); }

QString Formats::maskAccount(const QVariant &address) const { return ovrin::maskAccount(plain(address)); }

QString Formats::formatGiB(const QVariant &bytes) const { return ovrin::formatGiB(plain(bytes)); }

QString Formats::formatThousands(const QVariant &value) const { return ovrin::formatThousands(plain(value)); }

QString Formats::jsNumberToString(const QVariant &number) const
{
    const auto parsed = numberFromVariant(plain(number));
    return parsed ? ovrin::jsNumberToString(*parsed) : QString();
}

QString Formats::displayAsReceived(const QVariant &value) const { return ovrin::displayAsReceived(plain(value)); }

} // namespace ovrin
