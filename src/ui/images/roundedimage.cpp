#include "roundedimage.h"

#include "assetimageprovider.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QtConcurrent>
#include <QtMath>

#include <algorithm>
#include <functional>
#include <vector>

namespace ovrin {

namespace roundedimage {

// A picture made for one size, decoded and scaled on a worker thread, and
// the items waiting for it. A future takes one continuation only, so the
// picture hands itself to each of them.
struct Picture
{
    QString name;
    QSize size;
    QImage image;
    bool done = false;
    std::vector<std::function<void(const QImage &)>> waiting;
};

} // namespace roundedimage

namespace {

using roundedimage::Picture;

// The pictures being made or made, by asset and size, shared by every item
// that shows one; an entry lives while an item wants it.
QHash<QString, std::weak_ptr<Picture>> &pictures()
{
    static QHash<QString, std::weak_ptr<Picture>> made;
    return made;
}

// The pictures asked for last, kept a while after the last item that wanted
// one has gone, so that a screen opened again shows its cards at once
// instead of decoding their picture anew: one each for the few sizes a
// window shows the cards at.
constexpr qsizetype kKeptPictures = 3;

void keep(const std::shared_ptr<Picture> &picture)
{
    static QList<std::shared_ptr<Picture>> kept;
    kept.removeOne(picture);
    kept.prepend(picture);
    if (kept.size() > kKeptPictures)
        kept.resize(kKeptPictures);
}

// Pictures at their own size decoded ahead of the item that will show them,
// by asset, each until an item asks for it or its owner goes.
struct Ahead
{
    QFuture<QImage> decoded;
};

QHash<QString, std::shared_ptr<Ahead>> &ahead()
{
    static QHash<QString, std::shared_ptr<Ahead>> decoding;
    return decoding;
}

// Decoded as the image provider decodes it for Image items, at its own size.
QImage ownSize(const QString &name) { return AssetImageProvider::picture(name, QSize()); }

// Stretched to the item's size; the picture at its own size is let go with
// the argument.
QImage stretched(QImage image, QSize size)
{
    if (!image.isNull() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool anyMade(const QString &name)
{
    const auto &made = pictures();
    return std::any_of(made.cbegin(), made.cend(), [&name](const std::weak_ptr<Picture> &entry) {
        const auto picture = entry.lock();
        return picture && picture->name == name;
    });
}

std::shared_ptr<Picture> pictureFor(const QString &name, QSize size)
{
    auto &made = pictures();
    made.removeIf([](QHash<QString, std::weak_ptr<Picture>>::iterator it) { return it.value().expired(); });
    const QString key = QStringLiteral("%1@%2x%3").arg(name).arg(size.width()).arg(size.height());
    if (auto found = made.value(key).lock()) {
        keep(found);
        return found;
    }
    auto picture = std::make_shared<Picture>();
    picture->name = name;
    picture->size = size;
    // Scaled on a worker, from the picture decoded ahead when there is one
    // (taken out of the table, so that it goes once scaled).
    QFuture<QImage> scaled;
    if (const std::shared_ptr<Ahead> early = ahead().take(name)) {
        scaled = early->decoded.then(QtFuture::Launch::Async,
                                     [size](QFuture<QImage> decoded) { return stretched(decoded.takeResult(), size); });
    } else {
        scaled = QtConcurrent::run([name, size] { return stretched(ownSize(name), size); });
    }
    scaled.then(QCoreApplication::instance(), [wanted = std::weak_ptr<Picture>(picture)](QImage image) {
        // Nobody wants a picture that has gone.
        const auto made = wanted.lock();
        if (!made)
            return;
        made->image = std::move(image);
        made->done = true;
        const auto waiting = std::move(made->waiting);
        for (const auto &hand : waiting)
            hand(made->image);
    });
    made.insert(key, picture);
    keep(picture);
    return picture;
}

} // namespace

void RoundedImage::decodeAhead(const QString &asset, QObject *owner)
{
    if (asset.isEmpty() || !owner || ahead().contains(asset) || anyMade(asset))
        return;
    auto early = std::make_shared<Ahead>();
    early->decoded = QtConcurrent::run([asset] { return ownSize(asset); });
    ahead().insert(asset, early);
    QObject::connect(owner, &QObject::destroyed, QCoreApplication::instance(),
                     [asset, mine = std::weak_ptr<Ahead>(early)] {
                         const auto it = ahead().constFind(asset);
                         if (it != ahead().cend() && *it == mine.lock())
                             ahead().erase(it);
                     });
}

bool RoundedImage::decodingAhead(const QString &asset) { return ahead().contains(asset); }

RoundedImage::RoundedImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kResizeSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &RoundedImage::requestPicture);
}

RoundedImage::~RoundedImage() = default;

void RoundedImage::setAsset(const QString &name)
{
    if (name == m_asset)
        return;
    m_asset = name;
    m_image = QImage();
    m_wanted.reset();
    requestPicture();
    Q_EMIT assetChanged();
    Q_EMIT pictureChanged();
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

QSize RoundedImage::targetSize() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(qCeil(width() * ratio), qCeil(height() * ratio));
}

void RoundedImage::requestPicture()
{
    m_settle.stop();
    const QSize size = targetSize();
    if (m_asset.isEmpty() || size.isEmpty()) {
        m_wanted.reset();
        return;
    }
    if (m_wanted && m_wanted->name == m_asset && m_wanted->size == size)
        return;
    m_wanted = pictureFor(m_asset, size);
    if (m_wanted->done) {
        takePicture(m_wanted->image);
        return;
    }
    // Only the picture still wanted when it comes is taken.
    m_wanted->waiting.push_back(
        [self = QPointer<RoundedImage>(this), wanted = std::weak_ptr<Picture>(m_wanted)](const QImage &image) {
            if (self && wanted.lock() == self->m_wanted)
                self->takePicture(image);
        });
}

void RoundedImage::takePicture(const QImage &image)
{
    m_image = image;
    Q_EMIT pictureChanged();
    update();
}

void RoundedImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    // The first picture is asked for at once; one for a new size of a picture
    // already shown once the size has settled, the old one stretched till then.
    if (m_image.isNull())
        requestPicture();
    else
        m_settle.start();
}

void RoundedImage::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        requestPicture();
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
