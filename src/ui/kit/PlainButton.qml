import QtQuick
import App.Style

// The plain button: a ground (the accent unless a screen gives another), no
// border, white bold text centred, a pointing hand. It fills the box it is
// placed in; screens give radius and sizes where theirs differ.
ButtonBase {
    id: button
    objectName: "button"
    property color color: Style.accent
    property real radius: 0
    property real fontSize: Style.px(1.61)
    property color textColor: Style.text
    // A fixed line height in px for the label, or 0 for the font's own.
    property real lineHeight: 0

    background: Rectangle {
        color: button.color
        radius: button.radius
    }
    // The label keeps its own size, centred on whole pixels.
    contentItem: Item {
        Text {
            anchors.centerIn: parent
            text: button.text
            color: button.textColor
            font.family: Style.fontFamily
            font.bold: true
            font.pixelSize: button.fontSize
            lineHeightMode: button.lineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
            lineHeight: button.lineHeight > 0 ? button.lineHeight : 1
            verticalAlignment: Text.AlignVCenter
        }
    }
}
