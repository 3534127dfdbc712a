import QtQuick
import App.Frame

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
            delegate: Rectangle {
                id: entry
                required property string path
                required property string label
                required property string icon
                required property bool highlighted
                required property int index
                objectName: "menu_item_" + (index + 1)
                width: Style.px(6.05)
                height: width
                radius: Style.px(0.81)
                color: (hover.containsMouse || highlighted) ? Style.accent : Style.panelColor
                Accessible.role: Accessible.Link
                Accessible.name: label
                Accessible.onPressAction: Navigation.open(path)

                Image {
                    objectName: "menu_item_con"
                    anchors.centerIn: parent
                    width: Style.px(3.23)
                    height: width
                    source: Assets.url(entry.icon)
                    sourceSize: Qt.size(80, 80)
                    smooth: true
                    mipmap: true
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Navigation.open(entry.path)
                }
            }
        }
    }
}
