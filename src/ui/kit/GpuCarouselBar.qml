import QtQuick
import App.Style
import App.Accessibility
import App.Kit

// The GPU carousel: "<", the selected GPU's model, ">". Shared by every
// screen that shows a GPU carousel.
Rectangle {
    id: bar
    objectName: "carousel"
    required property GpuCarousel carousel
    height: Style.px(4.35)
    radius: Style.px(0.81)
    color: "#4a4947"

    StepButton {
        objectName: "leftBtn"
        x: Style.px(1.21)
        anchors.verticalCenter: parent.verticalCenter
        onClicked: bar.carousel.previous()
    }
    Text {
        objectName: "carouselModel"
        anchors.verticalCenter: parent.verticalCenter
        x: Style.px(2.4)
        width: parent.width - 2 * x
        horizontalAlignment: Text.AlignHCenter
        // A long model name stays whole: it is drawn smaller, not cut.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 1
        text: bar.carousel.hasSelection ? bar.carousel.model : ""
        color: Style.text
        font.family: Style.fontFamily
        font.bold: true
        font.pixelSize: Style.px(0.97)
        // Read with its place, so that GPUs of one model are told apart.
        AccessibleNode {
            anchors.fill: parent
            name: bar.carousel.hasSelection ? "GPU " + bar.carousel.place + " of " + bar.carousel.count + ", "
                                              + bar.carousel.model : "No GPU selected"
            Accessible.name: name
        }
    }
    StepButton {
        objectName: "rightBtn"
        forward: true
        x: parent.width - width - Style.px(1.21)
        anchors.verticalCenter: parent.verticalCenter
        onClicked: bar.carousel.next()
    }
}
