#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace ovrin {

namespace roundedimage {
struct Picture;
}

// A compiled-in picture stretched over the item and clipped to rounded
// corners (the software scene graph has no masks, so it is painted). The
// picture is decoded and scaled to the item's size in device pixels on a
// worker thread; the item holds only that copy, shared with every item that
// shows the same picture at the same size, never the picture at its own size.
// The copies of the last few sizes asked for outlive their items.
class RoundedImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString asset READ asset WRITE setAsset NOTIFY assetChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // The size in pixels of the picture the item holds: its own size in
    // device pixels once the picture for that size has come; empty before.
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY pictureChanged)

public:
    explicit RoundedImage(QQuickItem *parent = nullptr);
    ~RoundedImage() override;

    QString asset() const { return m_asset; }
    void setAsset(const QString &name);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QSize pictureSize() const { return m_image.size(); }

    void paint(QPainter *painter) override;

    // Starts decoding the picture of `asset` at its own size on a worker, for
    // an item that will show it soon (the first screen's, while the window is
    // still being built). The first item to ask for that picture, at any size,
    // scales it instead of decoding it anew, and it goes once scaled; it goes
    // unused with `owner`. Nothing is started when a picture of `asset` is
    // already made or being made, or decoded ahead.
    static void decodeAhead(const QString &asset, QObject *owner);
    // Whether the picture of `asset` decoded ahead still waits for an item.
    static bool decodingAhead(const QString &asset);

    // How long a new size waits for the next before its picture is made, so
    // that a window being resized does not decode a picture at every step.
    static constexpr int kResizeSettleMs = 100;

Q_SIGNALS:
    void assetChanged();
    void radiusChanged();
    void pictureChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QSize targetSize() const;
    void requestPicture();
    void takePicture(const QImage &image);

    QString m_asset;
    qreal m_radius = 0;
    // What is drawn: the picture that last came, stretched until the one for
    // a new size comes.
    QImage m_image;
    // The picture wanted for the current asset and size, which keeps it
    // shared while this item wants it.
    std::shared_ptr<roundedimage::Picture> m_wanted;
    QTimer m_settle;
};

} // namespace ovrin
