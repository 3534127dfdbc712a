import QtQuick
import App.Frame

Screen {
    objectName: "AccountManageView"
    BreamTitle {
        title: "ACCOUNTS MANAGEMENT"
    }
}
