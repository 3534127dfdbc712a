import QtQuick
import QtQuick.Templates as T
import App.Style
import App.Accessibility

// Base of every control of the kit that responds to a click: Tab reaches it,
// Space and Return work it as a click does, a screen reader names it, and
// the focus ring shows when the keyboard brought the focus. An inert control
// is drawn and named but takes no focus and does nothing.
T.AbstractButton {
    id: control
    property bool inert: false
    property bool pointingHand: true
    property alias ring: focusRing
    focusPolicy: inert ? Qt.NoFocus : Qt.StrongFocus
    activeFocusOnTab: !inert
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: text

    // What a screen reader's "activate" (the Press action) calls: the same
    // as a click. The accessibility layer looks this function up by name, so
    // the button offers Press once.
    function accessiblePressAction() {
        if (!inert)
            clicked()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            control.clicked()
        }
    }
    HoverHandler {
        cursorShape: control.pointingHand ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    FocusRing {
        id: focusRing
        shown: control.visualFocus
    }
    // An inert control is read as a button that is unavailable: the control
    // itself leaves the tree and this stands in its place.
    Accessible.ignored: inert
    AccessibleNode {
        anchors.fill: parent
        visible: control.inert
        role: Accessible.Button
        unavailable: true
        name: control.Accessible.name
        Accessible.ignored: !control.inert
    }
}
