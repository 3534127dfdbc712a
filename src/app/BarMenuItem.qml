import QtQuick
import QtQuick.Templates as T

// A command of a menu: its text at the left, its shortcut at the right.
// The shortcut is only shown here: the window's own shortcuts and the text
// fields' editing keys do the work.
T.MenuItem {
    id: item
    property string shortcutText
    implicitWidth: entryText.implicitWidth + shortcutLabel.implicitWidth + 48
    implicitHeight: 26
    width: parent ? parent.width : implicitWidth
    Accessible.description: shortcutText
    Accessible.onPressAction: item.triggered()
    contentItem: Item {}
    background: Rectangle { color: item.highlighted ? "#2f54eb" : "transparent" }
    Text {
        id: entryText
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        text: item.text
        font.pixelSize: 13
        color: item.highlighted ? "#ffffff" : "#202020"
    }
    Text {
        id: shortcutLabel
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: item.shortcutText
        font.pixelSize: 12
        color: item.highlighted ? "#ffffff" : "#707070"
    }
}
