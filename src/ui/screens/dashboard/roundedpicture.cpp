#include "roundedpicture.h"

#include "assettable.h"

#include <QHash>
#include <QPainter>

namespace ovrin {

namespace {

// Decoded pictures by address: every tile of a screen shows the same one.
QImage pictureFor(const QUrl &url)
{
    static QHash<QUrl, QImage> cache;
    if (const auto it = cache.constFind(url); it != cache.cend())
        return *it;
    QImage image;
    if (const auto asset = assets::serve(url))
        image.loadFromData(asset->bytes);
    cache.insert(url, image);
    return image;
}

} // namespace

RoundedPicture::RoundedPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundedPicture::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    m_image = source.isEmpty() ? QImage() : pictureFor(source);
    Q_EMIT sourceChanged();
    update();
}

void RoundedPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void RoundedPicture::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Filling the rounded shape with the stretched picture keeps its edge
    // antialiased, which a clip path would not.
    QBrush brush(m_image);
    brush.setTransform(QTransform::fromScale(box.width() / m_image.width(), box.height() / m_image.height()));
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(box, m_radius, m_radius);
}

} // namespace ovrin
