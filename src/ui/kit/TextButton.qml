import QtQuick
import App.Style

// Underlined accent text that acts when clicked ("Switch Accounts"). Its
// box stands 3 px out from the text.
ButtonBase {
    id: button
    property real fontSize: Style.px(0.97)
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    topInset: -3
    bottomInset: -3
    leftInset: -3
    rightInset: -3
    background: Rectangle {
        color: "transparent"
        visible: false
        radius: 6
    }
    contentItem: Text {
        text: button.text
        color: Style.accent
        font.family: Style.fontFamily
        font.pixelSize: button.fontSize
        font.underline: true
    }
}
