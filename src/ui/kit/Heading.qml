import QtQuick
import App.Style
import App.Accessibility

// Page heading: bold white capitals, with an optional sub-title at 0.97vw
// and normal weight on the same baseline.
Item {
    id: heading
    objectName: "bream_title"
    property string title
    property string subTitle
    // The heading as shown, in capitals.
    readonly property string text: titleText.text + (subText.visible ? subText.text : "")
    implicitWidth: titleText.implicitWidth + subText.implicitWidth
    implicitHeight: titleText.implicitHeight + Style.px(2.42)
    width: implicitWidth
    height: implicitHeight
    // Read as drawn, in capitals.
    AccessibleNode {
        anchors.fill: parent
        role: Accessible.Heading
        name: heading.text
        Accessible.name: name
    }

    Text {
        id: titleText
        text: heading.title.toUpperCase()
        color: Style.text
        font.family: Style.fontFamily
        font.bold: true
        font.pixelSize: Style.px(1.61)
    }
    Text {
        id: subText
        objectName: "sub_title"
        anchors.left: titleText.right
        anchors.baseline: titleText.baseline
        visible: heading.subTitle.length > 0
        text: heading.subTitle.toUpperCase()
        color: Style.text
        font.family: Style.fontFamily
        font.pixelSize: Style.px(0.97)
    }
}
