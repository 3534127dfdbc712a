import QtQuick
import QtQuick.Templates as T

// One menu of the menu bar: white, under its title, its commands in a column.
// The commands are made the first time the menu opens: the window's first
// frame shows only the titles.
T.Menu {
    id: menu
    // In order: { text, shortcut (shown only), run }, or { separator: true }.
    property var commands: []
    // The bar's keys, which the open menu receives: Left and Right go to the
    // menu beside this one, F10 closes the menus, and so does a tap of Alt,
    // whose press already closes this one.
    signal stepped(int by)
    signal dismissed()
    signal altPressed()
    topPadding: 4
    bottomPadding: 4
    implicitWidth: {
        let w = 200
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item)
                w = Math.max(w, item.implicitWidth)
        }
        return w
    }
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    onAboutToShow: {
        if (count === 0) {
            for (const command of commands) {
                if (command.separator) {
                    addItem(separatorType.createObject(menu))
                } else {
                    const item = commandType.createObject(menu, { text: command.text, shortcutText: command.shortcut ?? "" })
                    item.triggered.connect(command.run)
                    addItem(item)
                }
            }
        }
        // The menu's window item holds its commands in the accessibility
        // tree: it carries the menu's title.
        if (contentItem.parent)
            contentItem.parent.Accessible.name = title
    }

    Component { id: commandType; BarMenuItem {} }
    Component { id: separatorType; BarMenuSeparator {} }

    contentItem: Column {
        Repeater { model: menu.contentModel }
        Keys.onLeftPressed: menu.stepped(-1)
        Keys.onRightPressed: menu.stepped(1)
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_F10) {
                menu.dismissed()
                event.accepted = true
            } else if (event.key === Qt.Key_Alt) {
                menu.altPressed()
            }
        }
    }
    background: Rectangle {
        color: "#ffffff"
        border.color: "#c8c8c8"
    }
}
