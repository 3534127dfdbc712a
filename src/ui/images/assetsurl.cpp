#include "assetsurl.h"

#include "assettable.h"

namespace ovrin {

QUrl AssetsUrl::url(const QString &name) const { return assets::urlFor(name); }

} // namespace ovrin
