import QtQuick
import App.ScreenBase
import App.Navigation

// A screen that tells which route's screen it is.
ScreenBase {
    objectName: "testScreen"
    property string name: Navigation.screen
    height: 200
}
