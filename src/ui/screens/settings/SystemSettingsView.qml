import QtQuick
import QtQuick.Controls
import App.Frame
import App.Screens.Settings

// The System Settings screen: a fixed version row, the node and console
// origins, "Reset" and "Done".
Screen {
    id: screen
    objectName: "settings"

    SystemSettingsViewModel {
        id: vm
        services: screen.services
        onNodeUrlFilled: (text) => nodeField.text = text
        onDataUrlFilled: (text) => dataField.text = text
    }
    Component.onCompleted: vm.load()

    readonly property real rowWidth: Style.px(54.84)

    component SettingItem: Item {
        id: item
        property string title
        default property alias content: contentRow.data
        width: screen.rowWidth
        height: Style.px(4.35) + Style.px(1.94)
        // Shadow 8 px right and down, 32 px blur, 1 px spread, #21201e:
        // painted as a few widening, fading layers.
        Repeater {
            model: 8
            delegate: Rectangle {
                required property int index
                readonly property real grow: 1 + index * 4
                x: 8 - grow
                y: 8 - grow
                width: item.width + 2 * grow
                height: Style.px(4.35) + 2 * grow
                radius: Style.px(0.65) + grow
                color: "#21201e"
                opacity: 0.14
            }
        }
        Rectangle {
            objectName: "setting_item"
            width: item.width
            height: Style.px(4.35)
            radius: Style.px(0.65)
            color: "#282a33"
            Text {
                x: Style.px(1.29)
                anchors.verticalCenter: parent.verticalCenter
                text: item.title
                color: Style.text
                font.family: Style.fontFamily
                font.pixelSize: Style.px(1.13)
            }
            Row {
                id: contentRow
                objectName: "setting_item_content"
                anchors.right: parent.right
                anchors.rightMargin: Style.px(1.29)
                anchors.verticalCenter: parent.verticalCenter
                layoutDirection: Qt.RightToLeft
                spacing: 0
            }
        }
    }

    component RoundButton: Rectangle {
        id: button
        property string text
        signal clicked()
        width: Style.px(6.45)
        height: Style.px(2.58)
        radius: Style.px(4.03)
        color: Style.accent
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
        Text {
            anchors.centerIn: parent
            text: button.text
            color: Style.text
            font.family: Style.fontFamily
            font.bold: true
            font.pixelSize: Style.px(1.13)
            lineHeight: 22
            lineHeightMode: Text.FixedHeight
            verticalAlignment: Text.AlignVCenter
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
    }

    component UrlField: TextField {
        width: screen.rowWidth * 0.7 / 2
        font.pixelSize: Style.px(1.13)
        font.family: Style.fontFamily
        color: "#e0000000"
        selectByMouse: true
        background: Rectangle {
            radius: 6
            color: "#ffffff"
            border.color: parent.activeFocus || parent.hovered ? "#4096ff" : "#d9d9d9"
        }
    }

    Column {
        width: parent.width
        BreamTitle { title: "System Setting" }
        Column {
            objectName: "setting_content"
            SettingItem {
                title: "Version 1.01.1 beta"
                RoundButton {
                    objectName: "updateButton"
                    text: "Update"
                    // Inert: the row's texts are fixed.
                }
                Item { width: Style.px(5.97); height: 1 }
                Text {
                    objectName: "tips"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "There is a new version available"
                    color: "#ed944e"
                    font.family: Style.fontFamily
                    font.pixelSize: Style.px(1.13)
                }
            }
            SettingItem {
                title: "Node URL"
                UrlField {
                    id: nodeField
                    objectName: "nodeUrl"
                    Accessible.name: "Node URL"
                }
            }
            SettingItem {
                title: "Data URL"
                UrlField {
                    id: dataField
                    objectName: "dataUrl"
                    Accessible.name: "Data URL"
                }
            }
            Row {
                objectName: "btn"
                width: screen.rowWidth
                layoutDirection: Qt.RightToLeft
                spacing: Style.px(1.61)
                RoundButton {
                    objectName: "doneButton"
                    text: "Done"
                    onClicked: vm.done(nodeField.text, dataField.text)
                }
                RoundButton {
                    objectName: "reset"
                    text: "Reset"
                    color: "#ed944e"
                    onClicked: vm.reset()
                }
            }
        }
    }
}
