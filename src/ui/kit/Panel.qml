import QtQuick
import App.Style

// The panel: #343332, rounded, inset 1.29vw, a bold grey title over a column.
Rectangle {
    id: panel
    objectName: "item_content"
    property string title
    property alias titleRight: titleRightSlot.data
    default property alias content: column.data
    property real inset: Style.px(1.29)
    height: Style.px(42.58)
    color: Style.panelColor
    radius: Style.px(0.81)

    Item {
        id: titleRow
        objectName: "item_content_title"
        visible: panel.title.length > 0
        x: panel.inset
        y: panel.inset
        width: panel.width - 2 * panel.inset
        height: visible ? titleText.implicitHeight : 0
        ReadableText {
            id: titleText
            text: panel.title
            color: Style.panelTitle
            font.family: Style.fontFamily
            font.bold: true
            font.pixelSize: Style.px(0.97)
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            id: titleRightSlot
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
    Column {
        id: column
        x: panel.inset
        y: titleRow.visible ? titleRow.y + titleRow.height + Style.px(1.29) : panel.inset
        width: panel.width - 2 * panel.inset
    }
}
