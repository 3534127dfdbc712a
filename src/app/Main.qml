import QtQuick
import App.Window

// The program's one window: the standard menu bar over the page, which the
// program makes from the compiled-in resources.
Window {
    id: window
    objectName: "main"
    required property string productName
    // Where the program places the page.
    readonly property Item pageHost: host
    title: productName
    width: 800
    height: 600
    color: "#201F1D"

    // The item with the focus outside the menus. A menu takes the focus
    // while it is open and leaves it with the window when it closes: it goes
    // back to this item then.
    property Item workFocus: null
    onActiveFocusItemChanged: {
        const item = window.activeFocusItem
        if (item && item !== window.contentItem && !menuBar.holds(item))
            workFocus = item
    }
    function focusBack() {
        const item = window.activeFocusItem
        if (workFocus && (!item || item === window.contentItem))
            workFocus.forceActiveFocus(Qt.PopupFocusReason)
    }
    // The focused text field, which the Edit menu's commands work on.
    function editTarget() {
        const item = window.workFocus
        return item instanceof TextInput || item instanceof TextEdit ? item : null
    }
    function toggleFullScreen() {
        if (window.visibility === Window.FullScreen)
            window.showMaximized()
        else
            window.showFullScreen()
    }
    function toggleZoom() {
        if (window.visibility === Window.Maximized)
            window.showNormal()
        else
            window.showMaximized()
    }

    MenuBarLite {
        id: menuBar
        width: parent.width
        z: 10
        onAllClosed: window.focusBack()
        BarMenu {
            title: window.productName
            commands: [{ text: "Quit " + window.productName, shortcut: "Ctrl+Q", run: () => Qt.quit() }]
        }
        BarMenu {
            title: "File"
            commands: [{ text: "Close Window", shortcut: "Ctrl+W", run: () => window.close() }]
        }
        BarMenu {
            title: "Edit"
            commands: [
                { text: "Undo", shortcut: "Ctrl+Z", run: () => window.editTarget()?.undo() },
                { text: "Redo", shortcut: "Ctrl+Shift+Z", run: () => window.editTarget()?.redo() },
                { separator: true },
                { text: "Cut", shortcut: "Ctrl+X", run: () => window.editTarget()?.cut() },
                { text: "Copy", shortcut: "Ctrl+C", run: () => window.editTarget()?.copy() },
                { text: "Paste", shortcut: "Ctrl+V", run: () => window.editTarget()?.paste() },
                { text: "Select All", shortcut: "Ctrl+A", run: () => window.editTarget()?.selectAll() }
            ]
        }
        BarMenu {
            title: "View"
            commands: [{ text: "Toggle Full Screen", shortcut: "F11", run: () => window.toggleFullScreen() }]
        }
        BarMenu {
            title: "Window"
            commands: [
                { text: "Minimize", shortcut: "Ctrl+M", run: () => window.showMinimized() },
                { text: "Zoom", run: () => window.toggleZoom() },
                { separator: true },
                { text: "Close", run: () => window.close() }
            ]
        }
    }

    // The editing keys belong to the focused text field; these are the rest.
    // StandardKey is QtQuick's, but the qmllint of Qt 6.4 has no type information for it:
    // qmllint disable unqualified
    Shortcut { sequences: [StandardKey.Quit]; onActivated: Qt.quit() }
    Shortcut { sequences: [StandardKey.Close]; onActivated: window.close() }
    Shortcut { sequences: [StandardKey.FullScreen, "F11"]; onActivated: window.toggleFullScreen() }
    // qmllint enable unqualified
    Shortcut { sequence: "Ctrl+M"; onActivated: window.showMinimized() }

    // The page goes here: the program makes it from its compiled module,
    // with its first screen, before the window is first shown.
    Item {
        id: host
        objectName: "pageHost"
        anchors.top: menuBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
    // Files dropped on the window are taken here and go no further.
    DropArea {
        anchors.fill: parent
        onEntered: (drag) => { if (drag.hasUrls) drag.accept(Qt.IgnoreAction) }
        onDropped: (drop) => drop.accept(Qt.IgnoreAction)
    }
}
