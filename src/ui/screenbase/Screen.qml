import QtQuick
import App.ScreenBase

// Root of every screen: the frame gives it its width, the route's `:id`, the
// services its view-model works with and the loadings the program started
// before the window was up, of which a screen takes its own over.
Item {
    objectName: "screen"
    required property Services services
    property string routeId
    property HeadStart headStart: null
    implicitHeight: childrenRect.height
    height: implicitHeight
}
