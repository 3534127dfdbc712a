import QtQuick
import App.Frame

Screen {
    objectName: "testScreen"
    height: 200
}
