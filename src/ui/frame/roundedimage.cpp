#include "roundedimage.h"

#include "assettable.h"

#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

namespace ovrin {

namespace {

// Decoded pictures by name, shared by every item. Decoding runs on a worker
// thread so that a large picture never holds up a frame.
QHash<QString, QFuture<QImage>> &cache()
{
    static QHash<QString, QFuture<QImage>> pictures;
    return pictures;
}

QFuture<QImage> loadAsset(const QString &name)
{
    auto found = cache().constFind(name);
    if (found == cache().constEnd()) {
        const QString path = assets::urlFor(name).path();
        found = cache().insert(name, QtConcurrent::run([path] {
                                   QImage image;
                                   // The file's suffix names the format, which spares the reader
                                   // from loading every image plugin to guess it.
                                   const QByteArray format = QFileInfo(path).suffix().toLatin1().toUpper();
                                   if (const auto bytes = assets::read(path))
                                       image.loadFromData(*bytes, format.isEmpty() ? nullptr : format.constData());
                                   return image;
                               }));
    }
    return *found;
}

} // namespace

RoundedImage::RoundedImage(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RoundedImage::setAsset(const QString &name)
{
    if (name == m_asset)
        return;
    m_asset = name;
    m_image = QImage();
    QFuture<QImage> picture = loadAsset(name);
    if (picture.isFinished()) {
        m_image = picture.result();
    } else {
        picture.then(this, [this, name](QImage image) {
            if (name == m_asset) {
                m_image = image;
                update();
            }
        });
    }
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
