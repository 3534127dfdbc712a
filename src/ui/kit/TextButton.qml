import QtQuick
import App.Style

// Underlined accent text that acts when clicked ("Switch Accounts").
ButtonBase {
    id: button
    property real fontSize: Style.px(0.97)
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    ring.outset: 3
    ring.baseRadius: 3
    contentItem: Item {}
    Text {
        id: label
        text: button.text
        color: Style.accent
        font.family: Style.fontFamily
        font.pixelSize: button.fontSize
        font.underline: true
    }
}
