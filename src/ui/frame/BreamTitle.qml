import QtQuick
import App.Frame

// Page heading: bold white capitals, with an optional smaller sub-title.
Text {
    objectName: "bream_title"
    property string title
    property string subTitle
    color: Style.text
    font.family: Style.fontFamily
    font.bold: true
    font.pixelSize: Style.px(1.61)
    textFormat: Text.StyledText
    text: title.toUpperCase()
          + (subTitle.length ? "<span style=\"font-size:" + Math.round(Style.px(0.97)) + "px; font-weight:400\">"
                                + subTitle.toUpperCase().replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</span>" : "")
    bottomPadding: Style.px(2.42)
    Accessible.role: Accessible.Heading
    Accessible.name: title + subTitle
}
