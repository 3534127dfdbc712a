/*
 * Draws the gauge from two things: the geometry, which refit() recomputes for a new reading or
 * size, and one animated progress running from 0 to 1. Each tick reaches setProgress(), which
 * tests the hover again and asks for a repaint; painting and hover both derive the arc's length
 * from that progress, so they agree on what is visible. The setters start no sweep before
 * componentComplete(), which fits the gauge and plays the first one.
 */
#include "gaugering.h"

#include "formats.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace ovrin {

namespace {

// An annular sector, angles clockwise from 12 o'clock (QPainter counts
// counter-clockwise from 3 o'clock). Straight radial ends: "square" ends.
QPainterPath sectorPath(const GaugeGeometry &g, double startDeg, double spanDeg)
{
    const QPointF c = g.centre;
    const QRectF outer(c.x() - g.outerRadius, c.y() - g.outerRadius, 2 * g.outerRadius, 2 * g.outerRadius);
    const QRectF inner(c.x() - g.innerRadius, c.y() - g.innerRadius, 2 * g.innerRadius, 2 * g.innerRadius);
    QPainterPath path;
    // A full turn has no radial ends, so the ring is two whole ellipses, and the odd-even rule
    // leaves the inner one empty.
    if (spanDeg >= 360) {
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(outer);
        path.addEllipse(inner);
        return path;
    }
    // 12 o'clock (0) becomes 90 in QPainter's terms and 3 o'clock (90) becomes 0; the negated span
    // keeps the outer arc clockwise.
    const double qtStart = 90.0 - startDeg;
    path.arcMoveTo(outer, qtStart);
    path.arcTo(outer, qtStart, -spanDeg);
    // Runs back along the inner edge; arcTo() adds the first radial side as a joining line and
    // closeSubpath() the second.
    path.arcTo(inner, qtStart - spanDeg, spanDeg);
    path.closeSubpath();
    return path;
}

} // namespace

GaugeRing::GaugeRing(QQuickItem *parent) : QQuickPaintedItem(parent), m_sweep(new QVariantAnimation(this))
{
    setAntialiasing(true);
    setAcceptHoverEvents(true);
    m_font = QFont(QStringLiteral("sans-serif"));
    m_font.setStyleHint(QFont::SansSerif);
    m_font.setPixelSize(16);

    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setDuration(kSweepMs);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toDouble()); });
    connect(m_sweep, &QAbstractAnimation::stateChanged, this, &GaugeRing::runningChanged);
}

GaugeRing::~GaugeRing() = default;

void GaugeRing::setValue(const QVariant &value)
{
    const std::optional<double> number = numberFromVariant(value);
    const bool readingChanged = number != m_number;
    // Replacing the text "50" with the number 50 still emits valueChanged, but the reading is the
    // same and no sweep restarts.
    if (!readingChanged && m_value == value && m_value.typeId() == value.typeId())
        return;
    m_value = value;
    m_number = number;
    Q_EMIT valueChanged();
    if (readingChanged)
        refit();
}

void GaugeRing::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void GaugeRing::setUnit(const QString &unit)
{
    if (m_unit == unit)
        return;
    m_unit = unit;
    Q_EMIT unitChanged();
    update();
}

void GaugeRing::setReplayKey(const QVariant &key)
{
    if (m_replayKey == key && m_replayKey.isValid() == key.isValid())
        return;
    m_replayKey = key;
    Q_EMIT replayKeyChanged();
    if (isComponentComplete())
        replay();
}

bool GaugeRing::running() const { return m_sweep->state() == QAbstractAnimation::Running; }

double GaugeRing::arcOpacity() const { return std::min(1.0, elapsedMs() / kArcFadeMs); }

double GaugeRing::textOpacity() const { return std::min(1.0, elapsedMs() / kTextFadeMs); }

double GaugeRing::sweepFraction() const
{
    const double t = elapsedMs();
    if (t <= kArcFadeMs)
        return 0;
    // The sweep has the 990 ms after the fade: at progress 0.505, 505 ms have passed and 495 / 990
    // gives half the arc.
    return std::min(1.0, (t - kArcFadeMs) / (kSweepMs - kArcFadeMs));
}

double GaugeRing::drawnArcSpanDeg() const { return m_geometry.arcSpanDeg * sweepFraction(); }

void GaugeRing::replay()
{
    // start() does nothing on a running animation, so a restart has to stop it first.
    m_sweep->stop();
    setProgress(0);
    ++m_replayCount;
    Q_EMIT replayCountChanged();
    m_sweep->start();
}

void GaugeRing::componentComplete()
{
    // The base call comes first because it sets the completed state that refit() checks before it
    // replays.
    QQuickPaintedItem::componentComplete();
    refit();
}

void GaugeRing::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move changes nothing here. A change of height alone keeps the side but shifts the box
    // within the item, so the anchors are announced again.
    if (newGeometry.size() != oldGeometry.size())
        refit();
}

void GaugeRing::refit()
{
    m_geometry = computeGaugeGeometry(width(), m_number);
    Q_EMIT geometryChanged();
    updateHover();
    if (isComponentComplete())
        replay();
    else
        update();
}

void GaugeRing::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
    // The arc can grow under a pointer that is not moving, so hover cannot rely on mouse events
    // alone.
    updateHover();
    update();
}

void GaugeRing::hoverEnterEvent(QHoverEvent *event)
{
    m_pointerInside = true;
    m_pointer = event->position();
    updateHover();
}

void GaugeRing::hoverMoveEvent(QHoverEvent *event)
{
    m_pointerInside = true;
    m_pointer = event->position();
    updateHover();
}

void GaugeRing::hoverLeaveEvent(QHoverEvent *)
{
    m_pointerInside = false;
    updateHover();
}

void GaugeRing::updateHover()
{
    const bool onArc = m_pointerInside && m_geometry.hasValue
                       && m_geometry.arcContains(m_pointer - boxOffset(), sweepFraction());
    // After the pointer leaves, the last position is kept.
    const QPointF position = m_pointerInside ? m_pointer : m_hoverPosition;
    if (onArc == m_hoveredOnArc && position == m_hoverPosition)
        return;
    m_hoveredOnArc = onArc;
    m_hoverPosition = position;
    Q_EMIT hoverChanged();
}

void GaugeRing::paint(QPainter *painter)
{
    const GaugeGeometry &g = m_geometry;
    painter->setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are the box's: in a 100 × 140 item the box starts 20 px down.
    painter->translate(boxOffset());
    painter->setPen(Qt::NoPen);

    if (g.outerRadius > 0) {
        // The track is there at once; only the arc and the texts animate.
        painter->setOpacity(kFillOpacity);
        // For 50 the arc lies over the track's first half; for −50 the track takes 120..360
        // degrees and the arc 0..120, side by side.
        painter->fillPath(sectorPath(g, g.trackStartDeg, g.trackSpanDeg), kTrackColor);
        const double span = drawnArcSpanDeg();
        if (g.hasValue && span > 0) {
            painter->setOpacity(kFillOpacity * arcOpacity());
            painter->fillPath(sectorPath(g, g.arcStartDeg, span), m_color);
        }
    }

    const double textAlpha = textOpacity();
    if (textAlpha <= 0)
        return;
    painter->setOpacity(textAlpha);
    painter->setPen(Qt::white);
    painter->setFont(m_font);
    const auto drawCentred = [painter](QPointF anchor, const QString &text) {
        if (text.isEmpty())
            return;
        // The rectangle only gives the text a centre; longer text runs past it unclipped.
        const QRectF box(anchor.x() - 200, anchor.y() - 50, 400, 100);
        painter->drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
    };
    drawCentred(g.numberAnchor, g.numberText);
    // Without a reading the number is empty and skipped, while the unit still shows.
    drawCentred(g.unitAnchor, m_unit);
}

} // namespace ovrin
