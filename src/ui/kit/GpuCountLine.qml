import QtQuick
import App.Style
import App.Images

// The line above a GPU carousel: the picture of a working graphics card and
// the green pill with the number of GPUs. Shared by every screen with a
// GPU carousel; each gives the pill's text.
Row {
    id: line
    objectName: "item_data"
    required property string text
    spacing: Style.px(0.65)
    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: Style.px(2.42)
        height: width
        source: Assets.url("gpus_working")
        sourceSize.width: 64
        sourceSize.height: 64
        smooth: true
    }
    Rectangle {
        objectName: "gpus"
        anchors.verticalCenter: parent.verticalCenter
        width: pillText.implicitWidth + 2 * Style.px(0.89)
        height: pillText.implicitHeight + 2 * Style.px(0.48)
        radius: Style.px(4.03)
        color: "#1aad4f"
        ReadableText {
            id: pillText
            anchors.centerIn: parent
            text: line.text
            color: Style.text
            font.family: Style.fontFamily
            font.bold: true
            font.pixelSize: Style.px(0.97)
        }
    }
}
