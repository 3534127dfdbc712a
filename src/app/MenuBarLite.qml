pragma ComponentBehavior: Bound
import QtQuick
import App.Window

// The window's standard menu bar, drawn in the window: menus open on click
// and list their commands with their shortcuts. Plain Qt Quick items, so the
// window does not pull in a control style before its first frame.
// Keyboard: Alt or F10 opens the first menu; Left and Right go from menu to
// menu, Up and Down from command to command, Return runs the command and
// Escape closes the menu; the focus then goes back where it was.
Rectangle {
    id: bar
    objectName: "menuBar"
    // [{ title, items: [{ text, shortcut, run } | { separator: true }] }]
    property var menus: []
    property int openIndex: -1
    // The command under the keyboard in the open menu, or -1.
    property int itemIndex: -1
    readonly property Item overlay: parent
    // Where the focus was before the keyboard opened the bar.
    property Item returnFocus: null
    height: 24
    color: "#f0f0f0"
    Accessible.role: Accessible.MenuBar
    Accessible.name: "Menu Bar"

    function itemsOf(index) { return index >= 0 && index < menus.length ? menus[index].items : [] }
    // The next command from `from` in direction `step`, skipping separators.
    function stepItem(from, step) {
        const items = itemsOf(openIndex)
        for (let n = 1; n <= items.length; ++n) {
            const i = ((from + step * n) % items.length + items.length) % items.length
            if (!items[i].separator)
                return i
        }
        return -1
    }
    function openByKeyboard() {
        if (menus.length === 0)
            return
        if (!bar.activeFocus) {
            const window = bar.Window.window
            returnFocus = window ? window.activeFocusItem : null
        }
        openIndex = 0
        itemIndex = stepItem(-1, 1)
        bar.forceActiveFocus(Qt.MenuBarFocusReason)
    }
    function close() {
        openIndex = -1
        itemIndex = -1
        if (bar.activeFocus) {
            const back = returnFocus
            returnFocus = null
            if (back)
                back.forceActiveFocus(Qt.PopupFocusReason)
            else
                bar.focus = false
        }
    }
    function run(index) {
        const items = itemsOf(openIndex)
        const item = index >= 0 && index < items.length ? items[index] : null
        // The focus goes back first, so an editing command finds its field.
        close()
        if (item && !item.separator)
            item.run()
    }

    Keys.onPressed: (event) => {
        if (openIndex < 0)
            return
        switch (event.key) {
        case Qt.Key_Left:
            openIndex = (openIndex + menus.length - 1) % menus.length
            itemIndex = stepItem(-1, 1)
            break
        case Qt.Key_Right:
            openIndex = (openIndex + 1) % menus.length
            itemIndex = stepItem(-1, 1)
            break
        case Qt.Key_Down:
            itemIndex = stepItem(itemIndex, 1)
            break
        case Qt.Key_Up:
            itemIndex = stepItem(itemIndex < 0 ? 0 : itemIndex, -1)
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            run(itemIndex)
            break
        case Qt.Key_Escape:
        case Qt.Key_F10:
        case Qt.Key_Alt:
            close()
            break
        case Qt.Key_Tab:
        case Qt.Key_Backtab:
            close()
            break
        default:
            return
        }
        event.accepted = true
    }
    // Focus leaving the bar (a click elsewhere) closes a keyboard-opened menu.
    onActiveFocusChanged: if (!activeFocus && openIndex >= 0 && returnFocus) { openIndex = -1; itemIndex = -1; returnFocus = null }

    Shortcut {
        sequence: "F10"
        onActivated: bar.openIndex >= 0 ? bar.close() : bar.openByKeyboard()
    }
    WindowKeys {
        window: bar.Window.window
        onAltTapped: bar.openIndex >= 0 ? bar.close() : bar.openByKeyboard()
    }

    Row {
        height: parent.height
        Repeater {
            id: titles
            model: bar.menus
            delegate: Rectangle {
                id: title
                required property var modelData
                required property int index
                width: label.implicitWidth + 14
                height: bar.height
                color: bar.openIndex === index ? "#d0d8f8" : "transparent"
                Accessible.role: Accessible.MenuItem
                Accessible.name: modelData.title
                Accessible.onPressAction: bar.openIndex = index
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: title.modelData.title
                    font.pixelSize: 13
                    color: "#202020"
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: bar.openIndex === title.index ? bar.close() : (bar.openIndex = title.index)
                    onEntered: if (bar.openIndex >= 0) bar.openIndex = title.index
                }
            }
        }
    }

    // The open menu, over everything; a click anywhere else closes it.
    Loader {
        id: popupLoader
        parent: bar.overlay
        anchors.fill: parent
        z: 1000
        active: bar.openIndex >= 0
        sourceComponent: Item {
            MouseArea {
                anchors.fill: parent
                onPressed: bar.close()
            }
            Rectangle {
                id: popup
                readonly property var menu: bar.menus[bar.openIndex]
                // Under its title.
                x: titles.itemAt(bar.openIndex)?.x ?? 0
                y: bar.height
                width: Math.max(200, column.implicitWidth)
                height: column.implicitHeight + 8
                color: "#ffffff"
                border.color: "#c8c8c8"
                Accessible.role: Accessible.PopupMenu
                Accessible.name: menu ? menu.title : ""
                Column {
                    id: column
                    y: 4
                    width: parent.width
                    Repeater {
                        model: popup.menu ? popup.menu.items : []
                        delegate: Item {
                            id: entry
                            required property var modelData
                            required property int index
                            readonly property bool lit: hover.containsMouse || bar.itemIndex === index
                            width: column.width
                            height: modelData.separator ? 9 : 26
                            implicitWidth: entryText.implicitWidth + shortcutText.implicitWidth + 48
                            Accessible.role: Accessible.MenuItem
                            Accessible.name: modelData.text || ""
                            Rectangle {
                                visible: !!entry.modelData.separator
                                anchors.centerIn: parent
                                width: parent.width - 12
                                height: 1
                                color: "#dddddd"
                            }
                            Rectangle {
                                visible: !entry.modelData.separator
                                anchors.fill: parent
                                color: entry.lit ? "#2f54eb" : "transparent"
                                Text {
                                    id: entryText
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: entry.modelData.text || ""
                                    font.pixelSize: 13
                                    color: entry.lit ? "#ffffff" : "#202020"
                                }
                                Text {
                                    id: shortcutText
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: entry.modelData.shortcut || ""
                                    font.pixelSize: 12
                                    color: entry.lit ? "#ffffff" : "#707070"
                                }
                                MouseArea {
                                    id: hover
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onEntered: bar.itemIndex = entry.index
                                    onClicked: bar.run(entry.index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
