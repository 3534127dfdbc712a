import QtQuick
import App.Frame

Screen {
    objectName: "WorkItemView"
    BreamTitle {
        title: "WORK ITEM"
    }
}
