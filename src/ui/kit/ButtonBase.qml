import QtQuick
import QtQuick.Templates as T
import App.Style
import App.Accessibility

// Base of every control of the kit that responds to a click: Tab reaches it,
// Space and Return work it as a click does, a screen reader names it, and
// the focus ring shows on the edge of its background when the keyboard
// brought the focus. A control draws what it shows in `contentItem` and its
// box in `background`; one without a ground of its own keeps the transparent
// box given here, or gives one with insets where its ring stands out from
// what it draws. A disabled control is drawn and named but takes no focus
// and does nothing.
T.AbstractButton {
    id: control
    property bool pointingHand: true
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    activeFocusOnTab: enabled
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: text

    // What a screen reader's "activate" (the Press action) calls: the same
    // as a click. The accessibility layer looks this function up by name, so
    // the button offers Press once.
    function accessiblePressAction() {
        if (enabled)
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
    // A box that only places the ring; it draws nothing.
    background: Rectangle {
        color: "transparent"
        visible: false
    }
    FocusRing {
        box: control.background
        shown: control.visualFocus
    }
    // A disabled control is read as a button that is unavailable. Qt Quick
    // 6.4 still reports a disabled control as enabled and focusable to a
    // screen reader, so the control itself leaves the tree and this stands
    // in its place.
    Accessible.ignored: !enabled
    AccessibleNode {
        anchors.fill: parent
        visible: !control.enabled
        role: Accessible.Button
        unavailable: true
        name: control.Accessible.name
        Accessible.ignored: control.enabled
    }
}
