pragma Singleton
import QtQuick

// Shared colours, fonts and the vw unit: a hundredth of the width of the
// window's content area. The frame sets `vw`; every size in vw follows it.
QtObject {
    property real vw: 16

    readonly property color frameColor: "#201F1D"
    readonly property color panelColor: "#343332"
    readonly property color accent: "#2f54eb"
    readonly property color panelTitle: "#bfbfbf"
    readonly property color text: "#ffffff"
    readonly property color pageText: Qt.rgba(255 / 255, 255 / 255, 245 / 255, 0.86)
    readonly property color tableGround: "#393C4A"
    readonly property color tableHeaderText: "#B37FEB"
    readonly property color tableStripe: "#071037"
    readonly property color tableEmpty: "#282a33"
    readonly property color backdrop: "#1b1b1f"

    // The keyboard focus ring of every control (FocusRing): one colour and
    // width, and how far inside the edge of the control's box it lies.
    readonly property color focusRing: "#ffffff"
    readonly property int focusRingWidth: 2
    readonly property int focusRingInset: 0

    readonly property string fontFamily: "Inter"
    readonly property string openSans: "Open Sans"
    readonly property int defaultPx: 16

    function px(n) { return n * vw }
}
