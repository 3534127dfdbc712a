import QtQuick

// The gauge's tooltip: a dot in the arc's colour, the word "percent" and the value.
Rectangle {
    id: tip

    property color dotColor: "white"
    property string valueText

    width: row.implicitWidth + 20
    height: row.implicitHeight + 10
    radius: 4
    color: "#ffffff"
    border.color: "#d9d9d9"
    border.width: 1

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        Rectangle {
            objectName: "tipDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: tip.dotColor
        }
        Text {
            objectName: "tipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: "percent"
            color: "#666666"
            font.pixelSize: 14
        }
        Text {
            objectName: "tipValue"
            anchors.verticalCenter: parent.verticalCenter
            text: tip.valueText
            color: "#464646"
            font.pixelSize: 14
            font.bold: true
        }
    }
}
