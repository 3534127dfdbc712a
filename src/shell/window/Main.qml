import QtQuick
import QtQuick.Controls

// The program's one window: the standard menu bar over the page, which is
// loaded from the compiled-in resources under the program's own scheme.
ApplicationWindow {
    id: window
    objectName: "main"
    required property string productName
    required property url pageUrl
    readonly property Item page: pageLoader.item
    title: productName
    width: 800
    height: 600
    color: "#201F1D"

    function editTarget() {
        const item = window.activeFocusItem
        return item && typeof item.selectAll === "function" ? item : null
    }

    menuBar: MenuBar {
        objectName: "menuBar"
        Menu {
            title: window.productName
            Action { text: "Quit " + window.productName; shortcut: StandardKey.Quit; onTriggered: Qt.quit() }
        }
        Menu {
            title: "File"
            Action { text: "Close Window"; shortcut: StandardKey.Close; onTriggered: window.close() }
        }
        Menu {
            title: "Edit"
            Action { text: "Undo"; shortcut: StandardKey.Undo; onTriggered: window.editTarget()?.undo() }
            Action { text: "Redo"; shortcut: StandardKey.Redo; onTriggered: window.editTarget()?.redo() }
            MenuSeparator {}
            Action { text: "Cut"; shortcut: StandardKey.Cut; onTriggered: window.editTarget()?.cut() }
            Action { text: "Copy"; shortcut: StandardKey.Copy; onTriggered: window.editTarget()?.copy() }
            Action { text: "Paste"; shortcut: StandardKey.Paste; onTriggered: window.editTarget()?.paste() }
            Action { text: "Select All"; shortcut: StandardKey.SelectAll; onTriggered: window.editTarget()?.selectAll() }
        }
        Menu {
            title: "View"
            Action {
                text: window.visibility === Window.FullScreen ? "Exit Full Screen" : "Enter Full Screen"
                shortcut: StandardKey.FullScreen
                onTriggered: window.visibility === Window.FullScreen ? window.showMaximized() : window.showFullScreen()
            }
        }
        Menu {
            title: "Window"
            Action { text: "Minimize"; shortcut: "Ctrl+M"; onTriggered: window.showMinimized() }
            Action {
                text: "Zoom"
                onTriggered: window.visibility === Window.Maximized ? window.showNormal() : window.showMaximized()
            }
            MenuSeparator {}
            Action { text: "Close"; onTriggered: window.close() }
        }
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        anchors.fill: parent
        source: window.pageUrl
        onStatusChanged: if (status === Loader.Error) console.error("running the application failed: the page did not load")
    }

    // Files dropped on the window are taken here and go no further.
    DropArea {
        anchors.fill: parent
        onEntered: (drag) => { if (drag.hasUrls) drag.accept(Qt.IgnoreAction) }
        onDropped: (drop) => drop.accept(Qt.IgnoreAction)
    }
}
