import QtQuick
import App.Frame

Screen {
    objectName: "AllGPUInformationView"
    BreamCon {
        width: parent.width
        title: "Hardware Information / "
        subTitle: "All GPU Information"
        backPath: "/HardwareInformation"
    }
}
