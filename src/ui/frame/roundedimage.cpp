#include "roundedimage.h"

#include "assettable.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace ovrin {

namespace {

QImage loadAsset(const QString &name)
{
    static QHash<QString, QImage> cache;
    if (const auto found = cache.constFind(name); found != cache.constEnd())
        return *found;
    QImage image;
    const QString path = assets::urlFor(name).path();
    if (const auto bytes = assets::read(path))
        image.loadFromData(*bytes);
    cache.insert(name, image);
    return image;
}

} // namespace

RoundedImage::RoundedImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundedImage::setAsset(const QString &name)
{
    if (name == m_asset)
        return;
    m_asset = name;
    m_image = loadAsset(name);
    Q_EMIT assetChanged();
    update();
}

void RoundedImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void RoundedImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(boundingRect(), m_radius, m_radius);
    painter->setClipPath(clip);
    painter->drawImage(boundingRect(), m_image);
}

} // namespace ovrin
