import QtQuick
import QtQuick.Templates as T

T.MenuSeparator {
    implicitWidth: 200
    implicitHeight: 9
    width: parent ? parent.width : implicitWidth
    contentItem: Rectangle {
        implicitHeight: 1
        color: "#dddddd"
    }
    leftPadding: 6
    rightPadding: 6
    topPadding: 4
    bottomPadding: 4
}
