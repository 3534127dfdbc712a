import QtQuick
import App.Frame

Screen {
    objectName: "testScreen"
    property string name
    height: 200
}
