#pragma once

// The floor's stand-in for a painted item of the client (a ring gauge, a
// picture with rounded corners): an item of the same size painted through
// QPainter into a texture, here an antialiased ellipse filling it.

#include <QPainter>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace ovrin::bench {

class PaintedFill : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PaintedFill(QQuickItem *parent = nullptr) : QQuickPaintedItem(parent) { setAntialiasing(true); }

    void paint(QPainter *painter) override
    {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(0xED, 0x94, 0x4E), 6));
        painter->setBrush(QColor(0x4a, 0x49, 0x47));
        painter->drawEllipse(boundingRect().adjusted(3, 3, -3, -3));
    }
};

} // namespace ovrin::bench
