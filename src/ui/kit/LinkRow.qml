import QtQuick
import App.Style
import App.Images
import App.Navigation

// A link row: a mark (a filled accent disc unless `mark` names a picture),
// 0.81vw of space, then underlined accent text. The whole row is the link:
// a click, Space or Return opens `path`.
ButtonBase {
    id: link
    objectName: "links_con"
    property string path
    // An asset name drawn instead of the disc.
    property string mark
    property real markSourceSize: 36
    // Text at the page's line height (1.6) or at a fixed height in px.
    property real lineHeight: 0
    Accessible.role: Accessible.Link
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    // The box stands 4 px out from the row.
    topInset: -4
    bottomInset: -4
    leftInset: -4
    rightInset: -4
    background: Rectangle {
        color: "transparent"
        visible: false
        radius: 8
    }
    onClicked: if (path.length > 0) Navigation.open(path)

    contentItem: Row {
        spacing: Style.px(0.81)
        Rectangle {
            objectName: "icon"
            visible: link.mark.length === 0
            anchors.verticalCenter: parent.verticalCenter
            width: Style.px(1.29)
            height: width
            radius: width / 2
            color: Style.accent
        }
        Image {
            objectName: "icon"
            visible: link.mark.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: Style.px(1.29)
            height: width
            source: visible ? Assets.url(link.mark) : ""
            sourceSize.width: link.markSourceSize
            sourceSize.height: link.markSourceSize
            smooth: true
        }
        PageText {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            height: link.lineHeight > 0 ? link.lineHeight : size * 1.6
            text: link.text
            color: Style.accent
            font.underline: true
        }
    }
}
