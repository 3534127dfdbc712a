/*
 * Finds and unpacks the resources compiled into the program. A URL path is decoded and matched to
 * a table path by lookup, resolve reports an inexact match on stderr, and serve then unpacks the
 * entry and works out its type. Entries stay compressed in the static table, and each read
 * decompresses afresh, as nothing unpacked is cached here.
 */
#include "assettable.h"

#include "assettable_data.h"

#include <brotli/decode.h>

#include <QHash>
#include <QMimeDatabase>

#include <cstdio>

namespace ovrin::assets {

namespace {

const QHash<QString, const data::Entry *> &entries()
{
    // The values point into the static entry array, so they stay valid for the whole run; should a
    // path repeat, the later entry wins.
    static const QHash<QString, const data::Entry *> table = [] {
        QHash<QString, const data::Entry *> map;
        for (std::size_t i = 0; i < data::kEntryCount; ++i)
            map.insert(QString::fromUtf8(data::kEntries[i].path), &data::kEntries[i]);
        return map;
    }();
    return table;
}

bool has(const QString &name) { return entries().contains(QLatin1Char('/') + name); }

} // namespace

QStringList paths()
{
    QStringList list = entries().keys();
    list.sort();
    return list;
}

std::optional<QByteArray> read(const QString &tablePath)
{
    const auto found = entries().constFind(tablePath);
    if (found == entries().constEnd())
        return std::nullopt;
    const data::Entry *entry = *found;
    QByteArray bytes(qsizetype(entry->size), Qt::Uninitialized);
    // Goes in as the room in the buffer and comes back as the decoded length. The buffer starts
    // uninitialised, so a shorter result must be refused as well.
    size_t size = entry->size;
    const auto result = BrotliDecoderDecompress(entry->compressedSize,
                                                reinterpret_cast<const uint8_t *>(entry->compressed), &size,
                                                reinterpret_cast<uint8_t *>(bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry->size)
        return std::nullopt;
    return bytes;
}

Lookup lookup(const QString &encodedPath)
{
    // Decoding through UTF-8 turns invalid sequences into U+FFFD.
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(encodedPath.toUtf8()));
    Lookup found;
    // Only the empty path turns into index.html here; "/" leaves an empty name and goes on to the
    // search below.
    found.name = decoded.isEmpty() ? QStringLiteral("index.html")
                                   : (decoded.startsWith(u'/') ? decoded.mid(1) : decoded);
    if (has(found.name)) {
        found.exact = true;
        found.tablePath = QLatin1Char('/') + found.name;
        return found;
    }
    // For "/docs" this tries "/docs.html", "/docs/index.html" and then "/index.html"; if none
    // exists, tablePath stays empty.
    for (const QString &candidate : {found.name + QStringLiteral(".html"), found.name + QStringLiteral("/index.html"),
                                     QStringLiteral("index.html")}) {
        if (has(candidate)) {
            found.tablePath = QLatin1Char('/') + candidate;
            break;
        }
    }
    return found;
}

std::optional<QString> resolve(const QString &encodedPath)
{
    Lookup found = lookup(encodedPath);
    if (!found.exact) {
        const QString line = QStringLiteral("Asset `%1` not found; fallback to %1.html\n").arg(found.name);
        std::fputs(line.toLocal8Bit().constData(), stderr);
    }
    return found.tablePath;
}

std::optional<Asset> serve(const QUrl &url)
{
    // The path is passed on still encoded because lookup decodes it: "%2541" must become "%41",
    // and decoding twice would give "A".
    const auto path = resolve(url.path(QUrl::FullyEncoded));
    if (!path)
        return std::nullopt;
    auto bytes = read(*path);
    if (!bytes)
        return std::nullopt;
    static const QMimeDatabase mimeDatabase;
    const QString mime = mimeDatabase.mimeTypeForFileNameAndData(*path, *bytes).name();
    return Asset{*path, std::move(*bytes), mime};
}

QUrl urlFor(const QString &name)
{
    for (std::size_t i = 0; i < data::kAliasCount; ++i) {
        if (name == QLatin1String(data::kAliases[i].name))
            return QUrl(
                QStringLiteral("%1://%2%3")
                    .arg(QLatin1String(kScheme), QLatin1String(kHost), QString::fromUtf8(data::kAliases[i].path)));
    }
    // An unknown name gives an empty URL.
    return {};
}

QUrl rootUrl() { return QUrl(QStringLiteral("%1://%2").arg(QLatin1String(kScheme), QLatin1String(kHost))); }

} // namespace ovrin::assets
