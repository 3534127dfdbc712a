#pragma once

#include "gaugegeometry.h"

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QVariantAnimation;

namespace ovrin {

/// @brief A ring gauge: a grey track, an arc in `color` standing for `value`
/// and the number with its unit in the middle, drawn with a 1000 ms sweep.
///
/// The sweep replays when `value` changes, when the box is resized and when
/// `replayKey` changes; screens bump `replayKey` whenever anything they show
/// changes, so that all their gauges sweep together. Between sweeps nothing
/// is animated and nothing repaints.
class GaugeRing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    /// A number (or numeric text); undefined/null or anything else is "no reading".
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY unitChanged)
    Q_PROPERTY(QVariant replayKey READ replayKey WRITE setReplayKey NOTIFY replayKeyChanged)

    // Animation state: progress runs 0..1 over the 1000 ms sweep.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int replayCount READ replayCount NOTIFY replayCountChanged)
    Q_PROPERTY(double arcOpacity READ arcOpacity NOTIFY progressChanged)
    Q_PROPERTY(double textOpacity READ textOpacity NOTIFY progressChanged)
    Q_PROPERTY(double drawnArcSpanDeg READ drawnArcSpanDeg NOTIFY progressChanged)

    // Geometry for the current box and value (degrees clockwise from 12 o'clock).
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY geometryChanged)
    Q_PROPERTY(double outerRadius READ outerRadius NOTIFY geometryChanged)
    Q_PROPERTY(double innerRadius READ innerRadius NOTIFY geometryChanged)
    Q_PROPERTY(double trackStartDeg READ trackStartDeg NOTIFY geometryChanged)
    Q_PROPERTY(double trackSpanDeg READ trackSpanDeg NOTIFY geometryChanged)
    Q_PROPERTY(double arcStartDeg READ arcStartDeg NOTIFY geometryChanged)
    Q_PROPERTY(double arcSpanDeg READ arcSpanDeg NOTIFY geometryChanged)
    Q_PROPERTY(QPointF centre READ centre NOTIFY geometryChanged)
    Q_PROPERTY(QPointF numberAnchor READ numberAnchor NOTIFY geometryChanged)
    Q_PROPERTY(QPointF unitAnchor READ unitAnchor NOTIFY geometryChanged)
    Q_PROPERTY(QString numberText READ numberText NOTIFY geometryChanged)

    // Pointer over the drawn coloured arc (not the track), for the tooltip.
    Q_PROPERTY(bool hoveredOnArc READ hoveredOnArc NOTIFY hoverChanged)
    Q_PROPERTY(QPointF hoverPosition READ hoverPosition NOTIFY hoverChanged)

public:
    static constexpr int kSweepMs = 1000;
    static constexpr int kArcFadeMs = 10;
    static constexpr int kTextFadeMs = 300;
    static inline const QColor kTrackColor = QColor(0x6E, 0x6D, 0x6B);
    static constexpr double kFillOpacity = 0.95;

    explicit GaugeRing(QQuickItem *parent = nullptr);
    ~GaugeRing() override;

    QVariant value() const { return m_value; }
    void setValue(const QVariant &value);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QString unit() const { return m_unit; }
    void setUnit(const QString &unit);
    QVariant replayKey() const { return m_replayKey; }
    void setReplayKey(const QVariant &key);

    double progress() const { return m_progress; }
    bool running() const;
    int replayCount() const { return m_replayCount; }
    double arcOpacity() const;
    double textOpacity() const;
    double drawnArcSpanDeg() const;

    const GaugeGeometry &gaugeGeometry() const { return m_geometry; }
    bool hasValue() const { return m_geometry.hasValue; }
    double outerRadius() const { return m_geometry.outerRadius; }
    double innerRadius() const { return m_geometry.innerRadius; }
    double trackStartDeg() const { return m_geometry.trackStartDeg; }
    double trackSpanDeg() const { return m_geometry.trackSpanDeg; }
    double arcStartDeg() const { return m_geometry.arcStartDeg; }
    double arcSpanDeg() const { return m_geometry.arcSpanDeg; }
    QPointF centre() const { return m_geometry.centre + boxOffset(); }
    QPointF numberAnchor() const { return m_geometry.numberAnchor + boxOffset(); }
    QPointF unitAnchor() const { return m_geometry.unitAnchor + boxOffset(); }
    QString numberText() const { return m_geometry.numberText; }

    bool hoveredOnArc() const { return m_hoveredOnArc; }
    QPointF hoverPosition() const { return m_hoverPosition; }

    /// Starts the sweep from the beginning.
    Q_INVOKABLE void replay();

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void valueChanged();
    void colorChanged();
    void unitChanged();
    void replayKeyChanged();
    void progressChanged();
    void runningChanged();
    void replayCountChanged();
    void geometryChanged();
    void hoverChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    void refit();
    void setProgress(double progress);
    void updateHover();
    double elapsedMs() const { return m_progress * kSweepMs; }
    double sweepFraction() const;
    // The box is width × width, centred upright in the item.
    QPointF boxOffset() const { return QPointF(0, (height() - m_geometry.side) / 2); }

    QVariant m_value;
    std::optional<double> m_number;
    QColor m_color = QColor(0xED, 0x94, 0x4E);
    QString m_unit;
    QVariant m_replayKey;
    GaugeGeometry m_geometry;
    QVariantAnimation *m_sweep = nullptr;
    double m_progress = 0;
    int m_replayCount = 0;
    QFont m_font;
    bool m_pointerInside = false;
    QPointF m_pointer;
    bool m_hoveredOnArc = false;
    QPointF m_hoverPosition;
};

} // namespace ovrin
