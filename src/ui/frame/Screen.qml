import QtQuick
import App.Frame

// Root of every screen: the frame gives it its width, the route's `:id` and
// the services its view-model works with.
Item {
    objectName: "screen"
    required property Services services
    property string routeId
    implicitHeight: childrenRect.height
    height: implicitHeight
}
