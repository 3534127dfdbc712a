import QtQuick
import App.ScreenBase

// Root of every screen: the frame gives it its width, the services its
// view-model works with, the route's `:id`, and the view-model the program
// started ahead for this screen, if any, which the view takes over instead of
// loading again.
Item {
    objectName: "screen"
    required property Services services
    required property string routeId
    property QtObject startedAhead: null
    implicitHeight: childrenRect.height
    height: implicitHeight
}
