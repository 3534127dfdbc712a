import QtQuick
import QtTest
import App.Widgets
import App.Kit

// TestCase itself is invisible, so the gauges live in a visible stage and
// really paint and receive hover events.
Item {
    id: stage
    width: 400
    height: 400

    TestCase {
        id: testCase
        name: "GaugeRing"
        when: windowShown

        Component {
            id: gaugeComponent
            GaugeRing {
                width: 100
                height: 100
                color: "#ED944E"
                unit: "℃"
            }
        }

        Component {
            id: tileComponent
            GaugeTile {
                vw: 16
                color: "#00ABAB"
                unit: "%"
                caption1: "GPU"
                caption2: "TEMPERATURE"
            }
        }

        function createGauge(properties) {
            const gauge = createTemporaryObject(gaugeComponent, stage, properties)
            verify(gauge, "gauge created")
            return gauge
        }

        function waitForSweepEnd(gauge) {
            tryCompare(gauge, "running", false, 5000)
            compare(gauge.progress, 1)
        }

        // A point on the middle of the ring at `deg` clockwise from 12 o'clock,
        // in whole pixels as the pointer moves.
        function ringPoint(gauge, deg) {
            const r = (gauge.innerRadius + gauge.outerRadius) / 2
            const rad = deg * Math.PI / 180
            return Qt.point(Math.round(gauge.centre.x + r * Math.sin(rad)),
                            Math.round(gauge.centre.y - r * Math.cos(rad)))
        }

        function test_sweepEnds_data() {
            return [
                { tag: "40", value: 40, arc: 144, track: 360, text: "40" },
                { tag: "150 full ring", value: 150, arc: 360, track: 240, text: "150" },
                { tag: "-20", value: -20, arc: 60, track: 300, text: "-20" },
                { tag: "0 track alone", value: 0, arc: 0, track: 360, text: "0" },
                { tag: "numeric text", value: "65.5", arc: 235.8, track: 360, text: "65.5" },
                { tag: "absent", value: undefined, arc: 0, track: 360, text: "" },
                { tag: "null", value: null, arc: 0, track: 360, text: "" },
            ]
        }

        function test_sweepEnds(data) {
            const gauge = createGauge({ value: data.value })
            // The sweep starts as the gauge is created, from an arc of no length.
            verify(gauge.running)
            compare(gauge.replayCount, 1)
            verify(gauge.progress < 1)
            compare(gauge.hasValue, data.text !== "")
            waitForSweepEnd(gauge)
            fuzzyCompare(gauge.drawnArcSpanDeg, data.arc, 1e-9)
            fuzzyCompare(gauge.arcSpanDeg, data.arc, 1e-9)
            fuzzyCompare(gauge.trackSpanDeg, data.track, 1e-9)
            compare(gauge.arcOpacity, 1)
            compare(gauge.textOpacity, 1)
            compare(gauge.numberText, data.text)
            // Idle after the sweep: no replay on its own.
            compare(gauge.replayCount, 1)
        }

        function test_anchors() {
            const gauge = createGauge({ value: 40 })
            compare(gauge.centre, Qt.point(50, 50))
            compare(gauge.numberAnchor, Qt.point(44, 50))
            compare(gauge.unitAnchor, Qt.point(68, 50))
            fuzzyCompare(gauge.outerRadius, 30.6, 1e-9)
            fuzzyCompare(gauge.innerRadius, 24.48, 1e-9)
        }

        function test_replayOnReplayKey() {
            const gauge = createGauge({ value: 40, replayKey: 0 })
            waitForSweepEnd(gauge)

            gauge.replayKey = 1
            compare(gauge.replayCount, 2)
            verify(gauge.running)
            compare(gauge.progress, 0)
            compare(gauge.drawnArcSpanDeg, 0)
            waitForSweepEnd(gauge)
            fuzzyCompare(gauge.drawnArcSpanDeg, 144, 1e-9)

            // Writing the same key again is no change.
            gauge.replayKey = 1
            compare(gauge.replayCount, 2)
            verify(!gauge.running)

            // A new key mid-sweep starts over.
            gauge.replayKey = 2
            gauge.replayKey = 3
            compare(gauge.replayCount, 4)
            compare(gauge.progress, 0)
            waitForSweepEnd(gauge)
        }

        function test_replayOnValueChange() {
            const gauge = createGauge({ value: 40 })
            waitForSweepEnd(gauge)

            gauge.value = 25
            compare(gauge.replayCount, 2)
            verify(gauge.running)
            fuzzyCompare(gauge.arcSpanDeg, 90, 1e-9)
            waitForSweepEnd(gauge)
            fuzzyCompare(gauge.drawnArcSpanDeg, 90, 1e-9)

            // The same reading, also written as text, is no change.
            gauge.value = 25
            gauge.value = "25"
            compare(gauge.replayCount, 2)

            // Losing the reading also redraws: the track alone, no number.
            gauge.value = undefined
            compare(gauge.replayCount, 3)
            compare(gauge.hasValue, false)
            compare(gauge.numberText, "")
            waitForSweepEnd(gauge)
            compare(gauge.drawnArcSpanDeg, 0)

            // Colour and unit repaint without a new sweep.
            gauge.color = "#D83639"
            gauge.unit = "W"
            compare(gauge.replayCount, 3)
        }

        function test_refitOnResize() {
            const gauge = createGauge({ value: 40 })
            waitForSweepEnd(gauge)
            const before = gauge.outerRadius

            gauge.width = 200
            gauge.height = 200
            verify(gauge.replayCount >= 2)
            verify(gauge.running)
            fuzzyCompare(gauge.outerRadius, 0.45 * (200 - 32), 1e-9)
            verify(gauge.outerRadius > before)
            compare(gauge.centre, Qt.point(100, 100))
            waitForSweepEnd(gauge)

            // Smaller than its margins: no ring, still a number to show.
            gauge.width = 20
            gauge.height = 20
            compare(gauge.outerRadius, 0)
            compare(gauge.numberText, "40")
            waitForSweepEnd(gauge)
        }

        function test_tile() {
            const tile = createTemporaryObject(tileComponent, stage, { value: 40, replayKey: 0 })
            verify(tile)
            compare(tile.objectName, "pieChart")
            const ring = findChild(tile, "GaugeRing")
            verify(ring)
            compare(ring, tile.gauge)
            compare(tile.width, 6.69 * 16)
            compare(ring.width, 6.45 * 16)
            compare(ring.height, ring.width)
            compare(ring.x, 0)
            compare(ring.color, Qt.color("#00ABAB"))
            compare(ring.unit, "%")
            compare(ring.numberText, "40")

            const captions = [findChild(tile, "caption1"), findChild(tile, "caption2")]
            compare(captions[0].text, "GPU")
            compare(captions[1].text, "TEMPERATURE")
            for (const caption of captions) {
                verify(caption.visible)
                verify(caption.contentWidth > 0)
                compare(caption.font.bold, true)
                compare(caption.color, Qt.color("white"))
                compare(caption.font.pixelSize, Math.round(0.97 * 16))
                compare(caption.horizontalAlignment, Text.AlignHCenter)
                compare(caption.width, tile.width)
                verify(caption.mapToItem(tile, 0, 0).y >= ring.height)
            }
            verify(captions[1].y >= captions[0].y + captions[0].height)

            // The tile passes its values on: a new reading and a screen redraw both sweep.
            waitForSweepEnd(ring)
            tile.value = 75
            compare(ring.replayCount, 2)
            compare(ring.numberText, "75")
            tile.replayKey = 1
            compare(ring.replayCount, 3)
            waitForSweepEnd(ring)

            // The window grows: the tile rescales and the gauge refits.
            tile.vw = 20
            compare(tile.width, 6.69 * 20)
            compare(ring.width, 6.45 * 20)
            verify(ring.replayCount >= 4)
            verify(ring.running)
            waitForSweepEnd(ring)
        }

        function test_tooltipOnArcOnly() {
            const tile = createTemporaryObject(tileComponent, stage, { value: 25 })
            const ring = findChild(tile, "GaugeRing")
            verify(ring)
            // The tooltip shows when it exists and is visible.
            const tipShown = () => {
                const tip = findChild(tile, "GaugeRingTip")
                return !!tip && tip.visible
            }
            mouseMove(stage, stage.width - 1, stage.height - 1)
            waitForSweepEnd(ring)
            // Not made at all until it shows.
            verify(!findChild(tile, "GaugeRingTip"))

            const onArc = ringPoint(ring, 45)
            mouseMove(ring, onArc.x, onArc.y)
            tryCompare(ring, "hoveredOnArc", true)
            verify(tipShown())
            const tip = findChild(tile, "GaugeRingTip")
            compare(findChild(tip, "tipLabel").text, "percent")
            compare(findChild(tip, "tipValue").text, "25")
            compare(findChild(tip, "tipDot").color, Qt.color("#00ABAB"))
            // Beside the pointer.
            verify(tip.x > onArc.x && tip.x < onArc.x + 40)
            verify(tip.y > onArc.y && tip.y < onArc.y + 40)
            compare(tile.z, 1)

            // A replay shrinks the arc to nothing under the resting pointer.
            tile.replayKey = "again"
            compare(ring.hoveredOnArc, false)
            tryCompare(ring, "hoveredOnArc", true, 5000)

            // The grey track, the hole and the corner show no tooltip.
            const onTrack = ringPoint(ring, 200)
            mouseMove(ring, onTrack.x, onTrack.y)
            tryCompare(ring, "hoveredOnArc", false)
            verify(!tipShown())
            compare(tile.z, 0)

            mouseMove(ring, ring.centre.x, ring.centre.y)
            tryCompare(ring, "hoveredOnArc", false)
            mouseMove(ring, onArc.x, onArc.y)
            tryCompare(ring, "hoveredOnArc", true)
            mouseMove(ring, 2, 2)
            tryCompare(ring, "hoveredOnArc", false)
        }

        Component {
            id: cellPairComponent
            Item {
                width: stage.width
                height: 200
                property alias first: first
                property alias second: second
                GaugeCell {
                    id: first
                    objectName: "first"
                    width: 107
                    value: 50
                    color: "#00ABAB"
                    unit: "%"
                    caption1: "GPU"
                    caption2: "OCCUPANCY"
                    tile.vw: 16
                }
                GaugeCell {
                    id: second
                    objectName: "second"
                    x: first.width
                    width: 107
                    value: 100
                    color: "#D83639"
                    unit: "W"
                    caption1: "GPU"
                    caption2: "CONSUMPTION"
                    tile.vw: 16
                }
            }
        }

        // The tooltip of a gauge lies over its neighbour's ring, and stays
        // inside the window where the gauge stands at the window's right edge.
        function test_tooltipOnTop_data() {
            return [
                { tag: "over the next gauge", firstX: 0 },
                { tag: "at the window's right edge", firstX: stage.width - 107 - 30 },
            ]
        }

        function test_tooltipOnTop(data) {
            const pair = createTemporaryObject(cellPairComponent, stage)
            pair.first.x = data.firstX
            pair.second.x = data.firstX + 107
            const ringA = findChild(pair.first, "GaugeRing")
            const ringB = findChild(pair.second, "GaugeRing")
            mouseMove(stage, 1, stage.height - 1)
            waitForSweepEnd(ringA)
            waitForSweepEnd(ringB)
            const p = ringPoint(ringA, 80)
            mouseMove(ringA, p.x, p.y)
            tryCompare(ringA, "hoveredOnArc", true)
            const tip = findChild(pair.first, "GaugeRingTip")
            verify(tip)
            tryVerify(() => tip.width > 0)
            const box = tip.mapToItem(stage, 0, 0, tip.width, tip.height)
            verify(box.x >= 0 && box.x + box.width <= stage.width,
                   "inside the window: " + box.x + " + " + box.width)
            // A point of the next gauge's ring under the tooltip shows the
            // tooltip's ground.
            let under = null
            for (let deg = 0; deg < 360 && !under; deg += 5) {
                const q = ringB.mapToItem(stage, ringPoint(ringB, deg))
                if (q.x > box.x + 4 && q.x < box.x + box.width - 4 && q.y > box.y + 3 && q.y < box.y + 6)
                    under = q
            }
            if (data.firstX === 0) {
                verify(under, "the tooltip reaches over the next gauge's ring")
            }
            if (under) {
                const image = grabImage(stage)
                compare(String(image.pixel(under.x, under.y)), String(Qt.color("#ffffff")))
            }
        }

        function test_noTooltipWithoutArc() {
            const tile = createTemporaryObject(tileComponent, stage, { value: 0 })
            const ring = findChild(tile, "GaugeRing")
            mouseMove(stage, stage.width - 1, stage.height - 1)
            waitForSweepEnd(ring)
            const p = ringPoint(ring, 10)
            mouseMove(ring, p.x, p.y)
            // The pointer did arrive, and still no arc is under it.
            tryCompare(ring, "hoverPosition", p)
            compare(ring.hoveredOnArc, false)
            const tip = findChild(tile, "GaugeRingTip")
            verify(!tip || !tip.visible)
        }
    }
}
