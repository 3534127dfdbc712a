import QtQuick
import App.Style
import App.Layout
import App.Navigation

// Heading line of a sub-screen: the heading across 18 of 24 columns and the
// "Back" button, a link to the parent route, at the right of the last 6.
Grid24 {
    id: line
    objectName: "bream_con"
    property string title
    property string subTitle
    property string backPath
    signal back()
    width: parent ? parent.width : 0

    Heading {
        Grid24.span: 18
        title: line.title
        subTitle: line.subTitle
    }
    Item {
        objectName: "bream_right"
        Grid24.span: 6
        height: backButton.height
        PlainButton {
            id: backButton
            objectName: "backButton"
            anchors.right: parent.right
            width: Style.px(7.26)
            height: Style.px(2.58)
            radius: Style.px(4.03)
            fontSize: Style.px(0.97)
            text: "Back"
            onClicked: Navigation.open(line.backPath)
        }
    }
}
