import QtQuick
import App.Frame
import App.Screens.WorkItem

// The GPU carousel: "<", the selected GPU's model, ">". Shared by every
// screen that shows a GPU carousel.
Rectangle {
    id: bar
    objectName: "carousel"
    required property GpuCarousel carousel
    height: Style.px(4.35)
    radius: Style.px(0.81)
    color: "#4a4947"

    component Step: Text {
        id: step
        property bool forward
        text: forward ? ">" : "<"
        color: Style.text
        font.family: Style.fontFamily
        font.pixelSize: Style.px(0.97)
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.Button
        Accessible.name: forward ? "Next GPU" : "Previous GPU"
        Accessible.onPressAction: forward ? bar.carousel.next() : bar.carousel.previous()
        MouseArea {
            anchors.fill: parent
            anchors.margins: -Style.px(0.6)
            cursorShape: Qt.PointingHandCursor
            onClicked: step.forward ? bar.carousel.next() : bar.carousel.previous()
        }
    }

    Step {
        objectName: "leftBtn"
        x: Style.px(1.21)
    }
    Text {
        objectName: "carouselModel"
        anchors.verticalCenter: parent.verticalCenter
        x: Style.px(2.4)
        width: parent.width - 2 * x
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: bar.carousel.hasSelection ? bar.carousel.model : ""
        color: Style.text
        font.family: Style.fontFamily
        font.bold: true
        font.pixelSize: Style.px(0.97)
    }
    Step {
        objectName: "rightBtn"
        forward: true
        x: parent.width - width - Style.px(1.21)
    }
}
