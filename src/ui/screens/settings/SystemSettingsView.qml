pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import App.Style
import App.ScreenBase
import App.Kit
import App.Screens.Settings

// The System Settings screen: a fixed version row, the node and console
// origins, "Reset" and "Done".
ScreenBase {
    id: screen
    objectName: "settings"

    screenName: "SystemSettings"
    readonly property SystemSettingsViewModel vm: viewModel as SystemSettingsViewModel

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
            ReadableText {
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
                // In reading order, left to right, pushed to the right end.
                layoutDirection: Qt.LeftToRight
                spacing: 0
            }
        }
    }

    // The row's buttons: white bold 1.13vw on a line of 22 px.
    component RowButton: CapsuleButton {
        lineHeight: 22
    }

    component UrlField: TextField {
        id: field
        // Half the content part, which is 70% of the row inside its insets.
        width: (screen.rowWidth - 2 * Style.px(1.29)) * 0.7 / 2
        font.pixelSize: Style.px(1.13)
        font.family: Style.fontFamily
        color: "#e0000000"
        selectByMouse: true
        background: Rectangle {
            radius: 6
            color: "#ffffff"
            border.color: field.activeFocus || field.hovered ? "#4096ff" : "#d9d9d9"
        }
    }

    Column {
        width: parent.width
        Heading { title: "System Setting" }
        Column {
            objectName: "setting_content"
            SettingItem {
                title: "Version 1.01.1 beta"
                ReadableText {
                    objectName: "tips"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "There is a new version available"
                    color: "#ed944e"
                    font.family: Style.fontFamily
                    font.pixelSize: Style.px(1.13)
                }
                Item { width: Style.px(5.97); height: 1 }
                RowButton {
                    objectName: "updateButton"
                    text: "Update"
                    // Inert: the row's texts are fixed.
                    enabled: false
                }
            }
            SettingItem {
                title: "Node URL"
                UrlField {
                    id: nodeField
                    objectName: "nodeUrl"
                    Accessible.name: "Node URL"
                    text: screen.vm.nodeUrl
                    onTextEdited: screen.vm.nodeUrl = text
                }
            }
            SettingItem {
                title: "Data URL"
                UrlField {
                    id: dataField
                    objectName: "dataUrl"
                    Accessible.name: "Data URL"
                    text: screen.vm.dataUrl
                    onTextEdited: screen.vm.dataUrl = text
                }
            }
            // The buttons at the row's right end, in reading order.
            Item {
                objectName: "btn"
                width: screen.rowWidth
                height: buttons.height
                Row {
                    id: buttons
                    anchors.right: parent.right
                    spacing: Style.px(1.61)
                    RowButton {
                        objectName: "reset"
                        text: "Reset"
                        color: "#ed944e"
                        onClicked: screen.vm.reset()
                    }
                    RowButton {
                        objectName: "doneButton"
                        text: "Done"
                        onClicked: screen.vm.done()
                    }
                }
            }
        }
    }
}
