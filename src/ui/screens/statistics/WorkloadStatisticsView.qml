import QtQuick
import App.Frame

Screen {
    objectName: "WorkloadStatisticsView"
    BreamCon {
        width: parent.width
        title: "Dashboard / "
        subTitle: "Workload Statistics"
        backPath: "/Dashboard"
    }
}
