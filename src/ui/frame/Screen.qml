import QtQuick
import App.Frame

// Root of every screen: the frame gives it its width and the route's `:id`.
Item {
    objectName: "screen"
    property string routeId
    implicitHeight: childrenRect.height
    height: implicitHeight
}
