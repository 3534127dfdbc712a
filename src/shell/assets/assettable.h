#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The `AssetTable`: the page's resources, compressed with Brotli at build time
// and served under the program's private URL scheme "ovrin://localhost/".
namespace ovrin::assets {

inline constexpr char kScheme[] = "ovrin";
inline constexpr char kHost[] = "localhost";

struct Asset
{
    QString path; // the table path that answered
    QByteArray bytes; // decompressed
    QString mimeType;
};

// Every table path, each beginning with "/".
QStringList paths();

// The decompressed bytes of one table path; nullopt when missing or damaged.
std::optional<QByteArray> read(const QString &tablePath);

// What a URL path asks for and the entry that answers it.
struct Lookup
{
    QString name; // the decoded path without its leading "/"
    bool exact = false; // the table holds `name` itself
    std::optional<QString> tablePath; // the entry that answers, after the fallbacks
};

// The pure part of resolve(): the same search, without the log line.
Lookup lookup(const QString &encodedPath);

// Finds the entry that answers a URL path: percent escapes decoded (invalid
// UTF-8 becomes U+FFFD), the empty path means "index.html", otherwise the
// leading "/" is dropped; a missing name logs
// "Asset `name` not found; fallback to name.html" and tries name + ".html",
// name + "/index.html", then "index.html". Returns the table path.
std::optional<QString> resolve(const QString &encodedPath);

// resolve() plus decompression and the MIME type (from content and name).
std::optional<Asset> serve(const QUrl &url);

// The address of a picture by its base name, e.g. "gpus_working".
QUrl urlFor(const QString &name);
// The address of the root document, which every path the table does not
// hold falls back to.
QUrl rootUrl();

} // namespace ovrin::assets
