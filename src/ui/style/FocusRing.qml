import QtQuick
import App.Style

// The keyboard focus ring, the same on every control: Style's ring colour
// and width on the edge of `box`, Style.focusRingInset inside it, rounded as
// the box is. A control's box is its background, which is where a control
// says how far its ring stands out from what it draws. The ring shows only
// while `shown` (a control's `visualFocus`, which is true for focus that came
// from the keyboard), so a pointer user sees every control exactly as drawn.
Rectangle {
    id: ring
    objectName: "focusRing"
    property bool shown: false
    // The ring's parent or one of its siblings.
    property Item box: parent
    readonly property Rectangle roundedBox: box as Rectangle
    anchors.fill: box
    anchors.margins: Style.focusRingInset
    radius: Math.max(0, (roundedBox ? roundedBox.radius : 0) - Style.focusRingInset)
    color: "transparent"
    border.width: Style.focusRingWidth
    border.color: Style.focusRing
    visible: shown
    z: 100
}
