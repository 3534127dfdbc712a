#include "assetsurl.h"

#include "assetimageprovider.h"
#include "assettable.h"

namespace ovrin {

QUrl AssetsUrl::url(const QString &name) const
{
    // Only the pictures the table holds have an address.
    if (assets::urlFor(name).isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(QLatin1String(AssetImageProvider::kId));
    url.setPath(QLatin1Char('/') + name);
    return url;
}

} // namespace ovrin
