import QtQuick
import QtTest
import App.Kit

// The kit's controls as a keyboard and a pointer user meet them: the focus
// ring shows for focus from the keyboard only, and a disabled control looks
// as an enabled one but Tab passes it and a click does nothing.
Item {
    id: stage
    width: 600
    height: 400

    Component {
        id: plainButton
        PlainButton { width: 140; height: 40; text: "Plain" }
    }
    Component {
        id: capsuleButton
        CapsuleButton { text: "Capsule" }
    }
    Component {
        id: textButton
        TextButton { text: "Text" }
    }
    Component {
        id: stepButton
        StepButton {}
    }
    Component {
        id: linkRow
        LinkRow { text: "Link" }
    }

    TestCase {
        name: "KitControls"
        when: windowShown

        function controls_data() {
            return [
                { tag: "PlainButton", component: plainButton },
                { tag: "CapsuleButton", component: capsuleButton },
                { tag: "TextButton", component: textButton },
                { tag: "StepButton", component: stepButton },
                { tag: "LinkRow", component: linkRow }
            ]
        }
        function test_ring_data() { return controls_data() }
        function test_disabled_data() { return controls_data() }

        function ringOf(control) {
            for (let i = 0; i < control.children.length; ++i) {
                if (control.children[i].objectName === "focusRing")
                    return control.children[i]
            }
            return null
        }
        function make(component, y, properties) {
            return createTemporaryObject(component, stage, Object.assign({ x: 30, y: y }, properties || {}))
        }

        function test_ring(data) {
            const first = make(data.component, 30)
            const second = make(data.component, 130)
            first.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(second.activeFocus, "Tab reaches the next control")
            verify(ringOf(second).visible, "the ring shows for focus from the keyboard")
            verify(!ringOf(first).visible)
            // A click takes the focus without the ring.
            mouseClick(first, first.width / 2, first.height / 2)
            verify(first.activeFocus, "a click gives the focus")
            verify(!ringOf(first).visible, "no ring for focus from a click")
            verify(!ringOf(second).visible)
        }

        function test_disabled(data) {
            const before = make(data.component, 30)
            const off = make(data.component, 130, { enabled: false })
            const after = make(data.component, 230)
            let clicks = 0
            off.clicked.connect(() => ++clicks)
            waitForRendering(off)
            const enabledLook = grabImage(after)
            const disabledLook = grabImage(off)
            verify(disabledLook.equals(enabledLook), "a disabled control is drawn as an enabled one")
            before.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(after.activeFocus, "Tab passes the disabled control")
            mouseClick(off, off.width / 2, off.height / 2)
            off.accessiblePressAction()
            compare(clicks, 0, "a disabled control does nothing")
            verify(!off.activeFocus)
        }
    }
}
