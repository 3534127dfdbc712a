#include "assetimageprovider.h"

#include "assettable.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QQmlEngine>

namespace ovrin {

namespace {

bool isScalable(const QByteArray &format) { return format == "svg" || format == "svgz" || format == "pdf"; }

// The size a picture of `own` size is decoded at when `requested` is asked
// for: vector pictures at the size asked for (one side given keeps the
// aspect), others scaled down only.
QSize decodedSize(const QSize &own, const QSize &requested, const QByteArray &format)
{
    const bool scalable = isScalable(format);
    const bool nothingAsked = requested.width() <= 0 && requested.height() <= 0;
    if (nothingAsked || own.isEmpty())
        return {};
    if (scalable && !requested.isEmpty())
        return requested;
    qreal ratio = 0.0;
    if (requested.width() > 0 && (scalable || requested.width() < own.width()))
        ratio = qreal(requested.width()) / own.width();
    if (requested.height() > 0 && (scalable || requested.height() < own.height())) {
        const qreal byHeight = qreal(requested.height()) / own.height();
        if (ratio == 0.0 || byHeight < ratio)
            ratio = byHeight;
    }
    if (ratio <= 0.0)
        return {};
    return QSize(qRound(own.width() * ratio), qRound(own.height() * ratio));
}

} // namespace

AssetImageProvider::AssetImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{}

QImage AssetImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    return picture(id, requestedSize, size);
}

QImage AssetImageProvider::picture(const QString &name, const QSize &requestedSize, QSize *size)
{
    const QString path = assets::urlFor(name).path();
    if (path.isEmpty())
        return {};
    auto bytes = assets::read(path);
    if (!bytes)
        return {};
    // The table entry's suffix names the format, which spares the reader from
    // loading every image plugin to guess it.
    const QByteArray format = QFileInfo(path).suffix().toLatin1().toLower();
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize own = reader.size();
    if (size)
        *size = own;
    const QSize decoded = decodedSize(own, requestedSize, format);
    if (decoded.isValid())
        reader.setScaledSize(decoded);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

void AssetImageProvider::install(QQmlEngine &engine)
{
    engine.addImageProvider(QLatin1String(kId), new AssetImageProvider);
}

} // namespace ovrin
