import QtQuick
import App.Style

// The keyboard focus ring: 2 px, the accent on a dark ground and white on
// the accent. It shows only while `shown` (a control's `visualFocus`, which
// is true for focus that came from the keyboard), so a pointer user sees
// every control exactly as drawn.
Rectangle {
    id: ring
    objectName: "focusRing"
    property bool shown: false
    // The ground under the ring: white on a light ground such as the accent,
    // the accent on a dark one.
    property color ground: Style.panelColor
    // How far the ring stands outside the control's box (inside when negative).
    property real outset: 0
    property real baseRadius: 0
    anchors.fill: parent
    anchors.margins: -outset
    radius: baseRadius > 0 ? baseRadius + outset : 0
    color: "transparent"
    border.width: 2
    border.color: ground.hslLightness > 0.35 ? "#ffffff" : Style.accent
    visible: shown
    z: 100
}
