import QtQuick
import QtQuick.Templates as T
import App.Style
import App.Images
import App.Navigation

// The side menu: the route table's menu entries, icon only, each a link to
// its route. An entry is highlighted while the current path contains its
// route (the table's `highlighted`).
Rectangle {
    id: menu
    objectName: "menu_con"
    width: Style.px(8.63)
    height: Style.px(47.1)
    color: Style.panelColor
    radius: Style.px(0.81)

    Column {
        y: Style.px(1.29)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Style.px(1.61)
        Repeater {
            model: Navigation.menu
            // An entry is a link: Tab reaches it, Space or Return opens its
            // route as a click does (also "nothing reloads" on the current one).
            delegate: T.AbstractButton {
                id: entry
                // The route table's row: path, label, icon, highlighted (read
                // through the model: a button has an icon of its own).
                required property var model
                required property int index
                // The entry's ground: the accent under the pointer and while highlighted.
                readonly property bool highlighted: model.highlighted
                readonly property color color: (hovered || highlighted) ? Style.accent : Style.panelColor
                objectName: "menu_item_" + (index + 1)
                width: Style.px(6.05)
                height: width
                padding: 0
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                text: model.label
                Accessible.role: Accessible.Link
                Accessible.name: model.label
                onClicked: Navigation.open(model.path)
                // A screen reader's "activate" opens the route as a click does.
                function accessiblePressAction() { entry.clicked() }
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        entry.clicked()
                    }
                }

                background: Rectangle {
                    radius: Style.px(0.81)
                    color: entry.color
                }
                contentItem: Item {
                    Image {
                        objectName: "menu_item_con"
                        anchors.centerIn: parent
                        width: Style.px(3.23)
                        height: width
                        source: Assets.url(entry.model.icon)
                        sourceSize.width: 80
                        sourceSize.height: 80
                        smooth: true
                        mipmap: true
                    }
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                // Ctrl+1 … Ctrl+5 open the entries as a click does.
                Shortcut {
                    sequence: "Ctrl+" + (entry.index + 1)
                    onActivated: entry.clicked()
                }
                FocusRing {
                    box: entry.background
                    shown: entry.visualFocus
                }
            }
        }
    }
}
