// The asset table's lookup of a URL path: percent-decoding and the fallbacks.

#include "assettable.h"
#include "fuzzsupport.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QStringList table = ovrin::assets::paths();
    const QString encoded = QString::fromUtf8(fuzz::bytes(data, size));
    const ovrin::assets::Lookup found = ovrin::assets::lookup(encoded);
    // Every path is answered, by the table: at the latest by "index.html".
    FUZZ_CHECK(found.tablePath && table.contains(*found.tablePath));
    FUZZ_CHECK(!found.exact || *found.tablePath == u'/' + found.name);
    FUZZ_CHECK(found.exact || !table.contains(u'/' + found.name));

    // The same through a URL, as the window's requests arrive.
    QUrl url;
    url.setScheme(QStringLiteral("ovrin"));
    url.setHost(QStringLiteral("localhost"));
    url.setPath(encoded, QUrl::TolerantMode);
    if (url.isValid())
        (void)ovrin::assets::lookup(url.path(QUrl::FullyEncoded));
    return 0;
}
