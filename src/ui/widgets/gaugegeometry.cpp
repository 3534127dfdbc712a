#include "gaugegeometry.h"

#include "formats.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

GaugeGeometry computeGaugeGeometry(double side, std::optional<double> value)
{
    GaugeGeometry g;
    g.side = std::max(0.0, side);
    g.centre = QPointF(g.side / 2, g.side / 2);
    const double outerDiameter = std::max(0.0, 0.9 * (g.side - 2 * GaugeGeometry::kMargin));
    g.outerRadius = outerDiameter / 2;
    g.innerRadius = 0.8 * g.outerRadius;
    g.numberAnchor = g.centre + QPointF(GaugeGeometry::kNumberOffset, 0);
    g.unitAnchor = g.centre + QPointF(GaugeGeometry::kUnitOffset, 0);

    if (!value || !std::isfinite(*value))
        return g; // full track, no arc, no number

    const double v = *value;
    g.hasValue = true;
    g.numberText = jsNumberToString(v);
    const double low = std::min(0.0, v);
    const double high = std::max(100.0, v);
    const auto angle = [&](double x) { return (x - low) / (high - low) * 360.0; };

    g.trackStartDeg = angle(0);
    g.trackSpanDeg = angle(100) - angle(0);
    // The arc covers the stretch between 0 and the value; for a negative value
    // that stretch begins at the scale's start, 12 o'clock.
    g.arcStartDeg = angle(std::min(0.0, v));
    g.arcSpanDeg = std::fabs(angle(v) - angle(0));
    return g;
}

bool GaugeGeometry::arcContains(QPointF point, double sweep) const
{
    const double span = arcSpanDeg * std::clamp(sweep, 0.0, 1.0);
    if (span <= 0 || outerRadius <= 0)
        return false;
    const double dx = point.x() - centre.x();
    const double dy = point.y() - centre.y();
    const double r = std::hypot(dx, dy);
    if (r < innerRadius || r > outerRadius)
        return false;
    if (span >= 360)
        return true;
    // Clockwise from 12 o'clock: y grows downwards on screen.
    double deg = std::atan2(dx, -dy) * 180.0 / M_PI;
    deg = std::fmod(deg - arcStartDeg + 720.0, 360.0);
    return deg <= span;
}

} // namespace ovrin
