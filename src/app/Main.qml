import QtQuick
import App.Frame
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

    // The focused text field, which the Edit menu's commands work on.
    function editTarget() {
        const item = window.activeFocusItem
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
        menus: [
            { title: window.productName, items: [
                { text: "Quit " + window.productName, shortcut: "Ctrl+Q", run: () => Qt.quit() } ] },
            { title: "File", items: [
                { text: "Close Window", shortcut: "Ctrl+W", run: () => window.close() } ] },
            { title: "Edit", items: [
                { text: "Undo", shortcut: "Ctrl+Z", run: () => window.editTarget()?.undo() },
                { text: "Redo", shortcut: "Ctrl+Shift+Z", run: () => window.editTarget()?.redo() },
                { separator: true },
                { text: "Cut", shortcut: "Ctrl+X", run: () => window.editTarget()?.cut() },
                { text: "Copy", shortcut: "Ctrl+C", run: () => window.editTarget()?.copy() },
                { text: "Paste", shortcut: "Ctrl+V", run: () => window.editTarget()?.paste() },
                { text: "Select All", shortcut: "Ctrl+A", run: () => window.editTarget()?.selectAll() } ] },
            { title: "View", items: [
                { text: "Toggle Full Screen", shortcut: "F11", run: () => window.toggleFullScreen() } ] },
            { title: "Window", items: [
                { text: "Minimize", shortcut: "Ctrl+M", run: () => window.showMinimized() },
                { text: "Zoom", shortcut: "", run: () => window.toggleZoom() },
                { separator: true },
                { text: "Close", shortcut: "", run: () => window.close() } ] }
        ]
    }

    // The editing keys belong to the focused text field; these are the rest.
    // StandardKey is QtQuick's, but the qmllint of Qt 6.4 has no type information for it:
    // qmllint disable unqualified
    Shortcut { sequences: [StandardKey.Quit]; onActivated: Qt.quit() }
    Shortcut { sequences: [StandardKey.Close]; onActivated: window.close() }
    Shortcut { sequences: [StandardKey.FullScreen, "F11"]; onActivated: window.toggleFullScreen() }
    // qmllint enable unqualified
    Shortcut { sequence: "Ctrl+M"; onActivated: window.showMinimized() }

    // The page goes here: the program makes it from the asset table's root
    // document, with its first screen, before the window is first shown.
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
