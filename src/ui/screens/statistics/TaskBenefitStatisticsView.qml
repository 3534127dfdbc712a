import QtQuick
import App.Frame

Screen {
    objectName: "TaskBenefitStatisticsView"
    BreamCon {
        width: parent.width
        title: "Dashboard / "
        subTitle: "Task Benefit Statistics"
        backPath: "/Dashboard"
    }
}
