import QtQuick
import App.Style

// A step arrow, "<" or ">", in white 0.97vw text. Its hit area reaches a
// little beyond the glyph, as a finger would expect, and so does its box.
ButtonBase {
    id: step
    property bool forward
    text: forward ? ">" : "<"
    Accessible.name: forward ? "Next GPU" : "Previous GPU"
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    readonly property real reach: Style.px(0.3)
    topInset: -reach
    bottomInset: -reach
    leftInset: -reach
    rightInset: -reach
    background: Rectangle {
        color: "transparent"
        visible: false
        radius: 2 + step.reach
    }
    contentItem: Text {
        text: step.text
        color: Style.text
        font.family: Style.fontFamily
        font.pixelSize: Style.px(0.97)
    }
    // The glyph is narrow: the pointer may miss it by a little.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const m = Style.px(0.6)
            return point.x >= -m && point.y >= -m && point.x <= step.width + m && point.y <= step.height + m
        }
    }
}
