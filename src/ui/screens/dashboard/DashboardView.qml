import QtQuick
import App.Frame

Screen {
    objectName: "DashboardView"
    BreamTitle {
        title: "Dashboard"
    }
}
