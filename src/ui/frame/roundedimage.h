#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// A compiled-in picture stretched over the item and clipped to rounded
// corners (the software scene graph has no masks, so it is painted).
class RoundedImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString asset READ asset WRITE setAsset NOTIFY assetChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit RoundedImage(QQuickItem *parent = nullptr);

    QString asset() const { return m_asset; }
    void setAsset(const QString &name);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void assetChanged();
    void radiusChanged();

private:
    QString m_asset;
    QImage m_image;
    qreal m_radius = 0;
};

} // namespace ovrin
