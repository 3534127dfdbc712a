/*
 * Checks the geometry behind a ring gauge, computed from the side of its box and an optional
 * value. One table fixes how the value is split into the angles of track and arc, the second how
 * the side determines the radii and anchor points, and the third whether a point lies on the drawn
 * arc. Angles are in degrees, clockwise from 12 o'clock.
 */
#include "gaugegeometry.h"

#include <QTest>

#include <cmath>
#include <optional>

using namespace ovrin;

// Lets QVariant carry the optional, which the test tables need for their value columns. It has to
// stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// A point on the ring's middle line at `deg` clockwise from 12 o'clock.
QPointF onRing(const GaugeGeometry &g, double deg, double radius)
{
    // Screen y grows downwards, so the cosine is subtracted: 0° lies straight above the centre and
    // 90° to its right.
    const double rad = deg * M_PI / 180.0;
    return g.centre + QPointF(radius * std::sin(rad), -radius * std::cos(rad));
}

} // namespace

class TestGaugeGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scale_data();
    void scale();
    void boxSizes_data();
    void boxSizes();
    void arcHitTest_data();
    void arcHitTest();
};

// From 0 to 100 the track is the full ring and the arc covers its share of it. Above 100 the arc
// fills the ring and the track shrinks instead. Below 0 the two divide the ring between them.
void TestGaugeGeometry::scale_data()
{
    QTest::addColumn<std::optional<double>>("value");
    QTest::addColumn<double>("trackStart");
    QTest::addColumn<double>("trackSpan");
    QTest::addColumn<double>("arcStart");
    QTest::addColumn<double>("arcSpan");
    QTest::addColumn<QString>("numberText");

    using V = std::optional<double>;
    QTest::addRow("0: track alone") << V(0) << 0.0 << 360.0 << 0.0 << 0.0 << "0";
    QTest::addRow("25: quarter") << V(25) << 0.0 << 360.0 << 0.0 << 90.0 << "25";
    QTest::addRow("40") << V(40) << 0.0 << 360.0 << 0.0 << 144.0 << "40";
    QTest::addRow("65.5") << V(65.5) << 0.0 << 360.0 << 0.0 << 235.8 << "65.5";
    QTest::addRow("100: full arc") << V(100) << 0.0 << 360.0 << 0.0 << 360.0 << "100";
    // The track stands for 100 on a scale that now ends at 150: 100 / 150 × 360 is 240.
    QTest::addRow("150: track 100/150") << V(150) << 0.0 << 240.0 << 0.0 << 360.0 << "150";
    // The scale spans 20 + 100 = 120, so the arc takes 20 / 120 × 360 = 60 degrees and the track
    // starts where the arc ends.
    QTest::addRow("-20: arc a sixth") << V(-20) << 60.0 << 300.0 << 0.0 << 60.0 << "-20";
    QTest::addRow("-100: half and half") << V(-100) << 180.0 << 180.0 << 0.0 << 180.0 << "-100";
    QTest::addRow("absent: track, no number") << V() << 0.0 << 360.0 << 0.0 << 0.0 << "";
    // NaN gives the bare track without a number, so it never reaches the angle arithmetic as a
    // result.
    QTest::addRow("NaN counts as absent") << V(std::nan("")) << 0.0 << 360.0 << 0.0 << 0.0 << "";
}

void TestGaugeGeometry::scale()
{
    QFETCH(std::optional<double>, value);
    QFETCH(double, trackStart);
    QFETCH(double, trackSpan);
    QFETCH(double, arcStart);
    QFETCH(double, arcSpan);
    QFETCH(QString, numberText);

    const GaugeGeometry g = computeGaugeGeometry(103.2, value);
    QCOMPARE(g.trackStartDeg, trackStart);
    QCOMPARE(g.trackSpanDeg, trackSpan);
    QCOMPARE(g.arcStartDeg, arcStart);
    QCOMPARE(g.arcSpanDeg, arcSpan);
    QCOMPARE(g.numberText, numberText);
    // The value 0 has no arc but does have a number, so hasValue follows the text and not the arc.
    QCOMPARE(g.hasValue, !numberText.isEmpty());
    // The track and the arc together never cover more than the ring below 0.
    if (value && *value < 0)
        QCOMPARE(g.arcSpanDeg + g.trackSpanDeg, 360.0);
}

void TestGaugeGeometry::boxSizes_data()
{
    QTest::addColumn<double>("side");
    QTest::addColumn<double>("outerRadius");

    QTest::addRow("100 px") << 100.0 << 30.6; // 0.9 × 68 / 2
    QTest::addRow("6.45vw at 1600") << 103.2 << 32.04; // 0.9 × 71.2 / 2
    QTest::addRow("6.45vw at 3840") << 247.68 << 97.056;
    QTest::addRow("exactly the margins") << 32.0 << 0.0;
    QTest::addRow("under the margins") << 20.0 << 0.0;
    QTest::addRow("empty box") << 0.0 << 0.0;
    QTest::addRow("negative box") << -10.0 << 0.0;
}

void TestGaugeGeometry::boxSizes()
{
    QFETCH(double, side);
    QFETCH(double, outerRadius);

    const GaugeGeometry g = computeGaugeGeometry(side, 40.0);
    // QCOMPARE allows a relative error for doubles, so where 0 is expected the radius has to be
    // exactly 0.
    QCOMPARE(g.outerRadius, outerRadius);
    QCOMPARE(g.innerRadius, 0.8 * outerRadius);
    QVERIFY(g.outerRadius >= 0 && g.innerRadius >= 0);
    // A negative side counts as 0. The anchors keep their fixed distances of 6 to the left and 18
    // to the right of the centre even then.
    const double half = std::max(0.0, side) / 2;
    QCOMPARE(g.centre, QPointF(half, half));
    QCOMPARE(g.numberAnchor, QPointF(half - 6, half));
    QCOMPARE(g.unitAnchor, QPointF(half + 18, half));
    // A ring of no size has no arc to point at.
    if (outerRadius == 0)
        QVERIFY(!g.arcContains(g.centre));
}

// The sweep is the fraction of the arc drawn so far. The radius factor places the point across the
// ring: 0.5 is the middle line, -1 falls into the hole and 2 lies outside.
void TestGaugeGeometry::arcHitTest_data()
{
    QTest::addColumn<std::optional<double>>("value");
    QTest::addColumn<double>("sweep");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("radiusFactor"); // 0: inner edge, 1: outer edge
    QTest::addColumn<bool>("onArc");

    using V = std::optional<double>;
    QTest::addRow("25 inside arc") << V(25) << 1.0 << 45.0 << 0.5 << true;
    QTest::addRow("25 on track") << V(25) << 1.0 << 135.0 << 0.5 << false;
    // The arc starts at 12 o'clock and does not reach back over it.
    QTest::addRow("25 just before 12") << V(25) << 1.0 << 359.0 << 0.5 << false;
    QTest::addRow("25 in the hole") << V(25) << 1.0 << 45.0 << -1.0 << false;
    QTest::addRow("25 outside the ring") << V(25) << 1.0 << 45.0 << 2.0 << false;
    // A value of 25 spans 90 degrees, of which half is drawn: 30 lies within the first 45 degrees,
    // while 60 in the next row does not.
    QTest::addRow("25 half drawn, drawn part") << V(25) << 0.5 << 30.0 << 0.5 << true;
    QTest::addRow("25 half drawn, not yet drawn") << V(25) << 0.5 << 60.0 << 0.5 << false;
    QTest::addRow("25 not drawn yet") << V(25) << 0.0 << 10.0 << 0.5 << false;
    QTest::addRow("-20 inside arc") << V(-20) << 1.0 << 30.0 << 0.5 << true;
    QTest::addRow("-20 on track") << V(-20) << 1.0 << 90.0 << 0.5 << false;
    QTest::addRow("150 anywhere") << V(150) << 1.0 << 300.0 << 0.5 << true;
    QTest::addRow("100 near the end") << V(100) << 1.0 << 359.5 << 0.5 << true;
    // The point sits exactly where an arc would start, so an arc of zero length must not count its
    // own starting edge.
    QTest::addRow("0 has no arc") << V(0) << 1.0 << 0.0 << 0.5 << false;
    QTest::addRow("absent has no arc") << V() << 1.0 << 45.0 << 0.5 << false;
}

void TestGaugeGeometry::arcHitTest()
{
    QFETCH(std::optional<double>, value);
    QFETCH(double, sweep);
    QFETCH(double, angle);
    QFETCH(double, radiusFactor);
    QFETCH(bool, onArc);

    const GaugeGeometry g = computeGaugeGeometry(100, value);
    // For a side of 100 the radii are 30.6 and 24.48, so the thickness is 6.12. The factors -1,
    // 0.5 and 2 then give radii of 18.36, 27.54 and 36.72.
    const double thickness = g.outerRadius - g.innerRadius;
    const double radius = g.innerRadius + radiusFactor * thickness;
    QCOMPARE(g.arcContains(onRing(g, angle, radius), sweep), onArc);
}

QTEST_GUILESS_MAIN(TestGaugeGeometry)
#include "tst_gaugegeometry.moc"
