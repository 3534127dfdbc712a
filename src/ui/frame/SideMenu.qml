import QtQuick
import App.Frame

// The side menu: five icon-only entries, each a link to its route. An entry
// is highlighted while the current path contains its route.
Rectangle {
    id: menu
    objectName: "menu_con"
    readonly property var entries: [
        { label: "Work Item", route: "/WorkItem", icon: "menu_workitem" },
        { label: "Dashboard", route: "/Dashboard", icon: "menu_dashboard" },
        { label: "Account Management", route: "/AccountManage", icon: "menu_account" },
        { label: "Hardware Information", route: "/HardwareInformation", icon: "menu_hardware" },
        { label: "System Settings", route: "/SystemSettings", icon: "menu_settings" }
    ]
    width: Style.px(8.63)
    height: Style.px(47.1)
    color: Style.panelColor
    radius: Style.px(0.81)

    Column {
        y: Style.px(1.29)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Style.px(1.61)
        Repeater {
            model: menu.entries
            delegate: Rectangle {
                id: entry
                required property var modelData
                required property int index
                readonly property bool highlighted: Navigation.currentPath, Navigation.isHighlighted(modelData.route)
                objectName: "menu_item_" + (index + 1)
                width: Style.px(6.05)
                height: width
                radius: Style.px(0.81)
                color: (hover.containsMouse || highlighted) ? Style.accent : Style.panelColor
                Accessible.role: Accessible.Link
                Accessible.name: modelData.label
                Accessible.onPressAction: Navigation.open(modelData.route)

                Image {
                    objectName: "menu_item_con"
                    anchors.centerIn: parent
                    width: Style.px(3.23)
                    height: width
                    source: Assets.url(entry.modelData.icon)
                    sourceSize: Qt.size(80, 80)
                    smooth: true
                    mipmap: true
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Navigation.open(entry.modelData.route)
                }
            }
        }
    }
}
