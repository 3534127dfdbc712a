#pragma once

// Geometry of the ring gauge, apart from any drawing so that it can be checked
// by numbers. Angles are in degrees, measured clockwise from 12 o'clock.

#include <QPointF>
#include <QString>

#include <optional>

namespace ovrin {

struct GaugeGeometry
{
    static constexpr double kMargin = 16; // px on every side of the box
    static constexpr double kNumberOffset = -6; // px from the centre, across
    static constexpr double kUnitOffset = 18; // px from the centre, across

    double side = 0; // the square box's side, px
    QPointF centre; // centre of the box
    double outerRadius = 0; // 0.45 × (side − 32), never negative
    double innerRadius = 0; // 0.8 × outerRadius

    bool hasValue = false;
    // The scale runs from min(0, value) to max(100, value) over one full turn.
    // The track stands for the stretch 0..100, the arc for 0..value.
    double trackStartDeg = 0;
    double trackSpanDeg = 360;
    double arcStartDeg = 0;
    double arcSpanDeg = 0;

    QPointF numberAnchor; // centre of the number text
    QPointF unitAnchor; // centre of the unit text
    QString numberText; // the value as shortest decimal; empty when absent

    /// Whether a point (box coordinates) lies on the coloured arc when only
    /// `sweep` (0..1) of it is drawn: inside the annulus and within the arc's
    /// angular stretch. The track never counts.
    bool arcContains(QPointF point, double sweep = 1.0) const;
};

/// Computes the gauge for a square box of `side` px showing `value`
/// (nullopt: no reading, so the full track, no arc and no number).
GaugeGeometry computeGaugeGeometry(double side, std::optional<double> value);

} // namespace ovrin
