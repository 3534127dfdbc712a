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
        id: hover
        // While the pointer is over the stand-in below.
        property bool held: false
        cursorShape: control.pointingHand ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    // Qt Quick shows no cursor for a disabled item, so while the pointer is
    // over a disabled control a stand-in above it in the window's overlay
    // shows the pointing hand. It takes no input: a click goes on as before.
    Loader {
        visible: false
        active: !control.enabled && control.pointingHand && (hover.hovered || hover.held)
        sourceComponent: handStandIn
    }
    Component {
        id: handStandIn
        Item {
            parent: T.Overlay.overlay
            Component.onCompleted: {
                const box = control.mapToItem(parent, 0, 0, control.width, control.height)
                x = box.x
                y = box.y
                width = box.width
                height = box.height
            }
            HoverHandler {
                id: standIn
                cursorShape: Qt.PointingHandCursor
            }
            // Keeps the stand-in while the pointer is over it. The qmllint of
            // Qt 6.4 finds no id of this file but the root's from inside a
            // component (as a bound component, which Qt 6.4's Loader refuses
            // to make, it would).
            // qmllint disable unqualified
            Binding {
                target: hover
                property: "held"
                value: standIn.hovered
            }
            // qmllint enable unqualified
        }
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
