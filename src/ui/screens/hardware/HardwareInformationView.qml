import QtQuick
import App.Frame

Screen {
    objectName: "HardwareInformationView"
    BreamTitle {
        title: "Hardware Information"
    }
}
