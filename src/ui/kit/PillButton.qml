import QtQuick
import App.Style

// The pill: full width, 3.23vw tall, round ends, clipping one plain button
// that fills it.
Item {
    id: pill
    objectName: "button"
    property alias text: button.text
    property alias button: button
    signal clicked()
    width: parent ? parent.width : 0
    height: Style.px(3.23)
    // Routes the focus to the button when the pill is given it.
    activeFocusOnTab: false
    Rectangle {
        anchors.fill: parent
        radius: Style.px(4.03)
        clip: true
        color: "transparent"
        PlainButton {
            id: button
            anchors.fill: parent
            radius: parent.radius
            onClicked: pill.clicked()
        }
    }
}
