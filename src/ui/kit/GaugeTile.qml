import QtQuick
import App.Style
import App.Accessibility
import App.Widgets

// Gauge tile: a ring gauge at the tile's left edge and two centred caption
// lines below it. A screen reader hears its reading, for example
// "GPU temperature 71 ℃", not its drawing.
Item {
    id: tile
    objectName: "pieChart"

    property real vw: Style.vw
    property var value
    property color color: "#ED944E"
    property string unit
    property string caption1
    property string caption2
    property var replayKey
    // What a screen reader says before the reading.
    property string accessibleLabel: caption1 + " " + caption2.toLowerCase()
    // Captions are page text, in the page's font; the gauge's own texts use
    // the default sans-serif.
    property string fontFamily: Style.fontFamily
    readonly property alias gauge: ring

    implicitWidth: 6.69 * vw
    implicitHeight: ring.height + captions.implicitHeight
    // Lift the whole tile while its tooltip shows, so neighbours do not cover it.
    z: ring.hoveredOnArc ? 1 : 0

    GaugeRing {
        id: ring
        objectName: "GaugeRing"
        x: 0
        y: 0
        width: 6.45 * tile.vw
        height: width
        value: tile.value
        color: tile.color
        unit: tile.unit
        replayKey: tile.replayKey
    }

    Column {
        id: captions
        anchors.top: ring.bottom
        width: tile.width

        Text {
            objectName: "caption1"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.caption1
            color: "#ffffff"
            font.pixelSize: Math.max(1, Math.round(0.97 * tile.vw))
            font.bold: true
            font.family: tile.fontFamily
        }
        Text {
            objectName: "caption2"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.caption2
            color: "#ffffff"
            font.pixelSize: Math.max(1, Math.round(0.97 * tile.vw))
            font.bold: true
            font.family: tile.fontFamily
        }
    }

    // For a screen reader: a chart named after what it measures, with the
    // value interface (the reading, the gauge's scale as its bounds) and the
    // number and unit as drawn as its description. Not a progress bar: screen
    // readers read a progress bar as a percentage of its bounds ("71 percent"
    // for 71 ℃), whatever its unit, and announce its every change from
    // anywhere on the screen. A changed reading is told through the changed
    // description, which screen readers speak only where the focus is. Tab
    // reaches it; the ring shows only for keyboard focus.
    AccessibleNode {
        id: reading
        objectName: "gaugeReading"
        anchors.fill: parent
        activeFocusOnTab: true
        role: Accessible.Chart
        name: tile.accessibleLabel
        hasValue: ring.hasValue
        value: ring.hasValue ? Number(tile.value) : 0
        minimum: Math.min(0, value)
        maximum: Math.max(100, value)
        description: ring.hasValue ? ring.numberText + " " + tile.unit : "no reading"
        Accessible.name: name
        // The ring stands 2 px out from the tile.
        Rectangle {
            id: ringBox
            anchors.fill: parent
            anchors.margins: -2
            radius: 6
            color: "transparent"
            visible: false
        }
        FocusRing {
            box: ringBox
            shown: reading.activeFocus
        }
    }

    // The tooltip is made only while it shows: a screen of gauges would
    // otherwise make and lay out every gauge's hidden tooltip when it opens.
    // It reads the tile's ids from the Loader's context: the qmllint of Qt 6.4
    // asks for a bound component here, which the Loader of Qt 6.4 refuses to
    // make ("Cannot instantiate bound component outside its creation context").
    Loader {
        active: ring.hoveredOnArc
        // qmllint disable unqualified
        sourceComponent: GaugeRingTip {
            objectName: "GaugeRingTip"
            // Beside the pointer, or on its left where it would leave the
            // window at its right edge.
            x: {
                const beside = ring.x + ring.hoverPosition.x + 12;
                const right = tile.mapToItem(null, beside + width, 0).x;
                return tile.Window.window && right > tile.Window.width ? ring.x + ring.hoverPosition.x - 12 - width
                                                                          : beside;
            }
            y: ring.y + ring.hoverPosition.y + 12
            dotColor: tile.color
            valueText: ring.numberText
        }
        // qmllint enable unqualified
    }
}
