#include "quickpictures.h"

#include "assetimageprovider.h"
#include "assetscheme.h"

#include <QQmlEngine>

namespace ovrin::test {

void installProgramPictures(QQmlEngine &engine)
{
    // The engines of a test process come and go; the factory outlives them.
    static assets::AssetNetworkAccessManagerFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
    AssetImageProvider::install(engine);
}

} // namespace ovrin::test
