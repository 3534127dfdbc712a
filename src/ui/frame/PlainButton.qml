import QtQuick
import App.Frame

// The plain button: accent ground, no border, white bold text, pointing hand.
Rectangle {
    id: button
    objectName: "button"
    property string text
    property real fontSize: Style.px(1.61)
    property alias textColor: label.color
    signal clicked()
    color: Style.accent
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        color: Style.text
        font.family: Style.fontFamily
        font.bold: true
        font.pixelSize: button.fontSize
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
