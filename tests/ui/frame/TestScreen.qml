import QtQuick
import App.ScreenBase

Screen {
    objectName: "testScreen"
    property string name
    height: 200
}
