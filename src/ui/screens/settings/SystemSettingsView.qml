import QtQuick
import App.Frame

Screen {
    objectName: "SystemSettingsView"
    BreamTitle {
        title: "System Setting"
    }
}
