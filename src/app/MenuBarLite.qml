import QtQuick
import QtQuick.Templates as T
import App.Window

// The window's standard menu bar, drawn in the window: the controls' own menu
// bar and menus (mouse, keys, focus and the accessibility tree come with
// them), in the look of a plain light bar. Only the templates are used, so
// the window loads no control style before its first frame.
// Keyboard: Alt or F10 opens the first menu; Left and Right go from menu to
// menu, Up and Down from command to command, Return runs the command and
// Escape closes the menu; the focus then goes back where it was.
T.MenuBar {
    id: bar
    objectName: "menuBar"
    // The open menu, or null.
    readonly property T.Menu openMenu: {
        for (let i = 0; i < count; ++i) {
            const menu = menuAt(i)
            if (menu && menu.opened)
                return menu
        }
        return null
    }
    // Every menu has closed.
    signal allClosed()
    // Alt went down in an open menu: its tap closes the menus.
    property bool altInMenu: false
    implicitWidth: contentWidth
    implicitHeight: 24
    Accessible.name: "Menu Bar"

    // Opens the menu at `index` under its title, its first command under the
    // keyboard.
    function openMenuAt(index) {
        const menu = menuAt(index)
        const title = itemAt(index)
        if (!menu || !title)
            return
        // The new one opens first, so the focus goes from menu to menu.
        menu.popup(title, 0, bar.height)
        menu.currentIndex = firstCommand(menu)
        for (let i = 0; i < count; ++i) {
            if (i !== index && menuAt(i).visible)
                menuAt(i).close()
        }
    }
    function indexOfTitle(title) {
        for (let i = 0; i < count; ++i) {
            if (itemAt(i) === title)
                return i
        }
        return -1
    }
    // Whether `item` lies in one of the menus.
    function holds(item) {
        for (let i = 0; i < count; ++i) {
            const popup = menuAt(i).contentItem.parent
            for (let p = item; p; p = p.parent) {
                if (p === popup)
                    return true
            }
        }
        return false
    }
    // The first command of `menu`, past any separator.
    function firstCommand(menu) {
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i) instanceof T.MenuItem)
                return i
        }
        return -1
    }
    function openByKeyboard() {
        if (count > 0)
            openMenuAt(0)
    }
    function closeMenus() {
        for (let i = 0; i < count; ++i)
            menuAt(i).close()
    }
    // From the open menu to the one beside it.
    function step(menu, by) {
        for (let i = 0; i < count; ++i) {
            if (menuAt(i) === menu) {
                openMenuAt((i + by + count) % count)
                return
            }
        }
    }

    Component.onCompleted: {
        for (let i = 0; i < count; ++i) {
            const menu = menuAt(i)
            if (menu instanceof BarMenu) {
                menu.stepped.connect(by => bar.step(menu, by))
                menu.dismissed.connect(bar.closeMenus)
                menu.altPressed.connect(() => { bar.altInMenu = true })
                menu.closed.connect(() => { if (!bar.openMenu) bar.allClosed() })
            }
        }
    }

    Shortcut {
        sequence: "F10"
        onActivated: bar.openMenu ? bar.closeMenus() : bar.openByKeyboard()
    }
    WindowKeys {
        window: bar.Window.window
        onAltTapped: {
            if (bar.openMenu || bar.altInMenu)
                bar.closeMenus()
            else
                bar.openByKeyboard()
            bar.altInMenu = false
        }
    }

    delegate: T.MenuBarItem {
        id: title
        readonly property bool open: menu !== null && menu.visible
        implicitWidth: contentItem.implicitWidth + 14
        implicitHeight: 24
        // The control would call a title a menu bar of its own in the
        // accessibility tree; a plain item stands for it there instead.
        Accessible.ignored: true
        contentItem: Text {
            text: title.text
            font.pixelSize: 13
            color: "#202020"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: title.open ? "#d0d8f8" : "transparent"
            Accessible.role: Accessible.MenuItem
            Accessible.name: title.text
            // As a click: the menu opens, or closes when it is open; opened
            // so, its first command is under the keyboard.
            Accessible.onPressAction: {
                const opening = !title.open
                title.clicked()
                if (opening && title.menu)
                    title.menu.currentIndex = 0
            }
        }
    }
    contentItem: Row {
        Repeater { model: bar.contentModel }
    }
    background: Rectangle { color: "#f0f0f0" }
}
