import QtQuick
import App.Frame

Screen {
    objectName: "AccountDetailView"
    BreamCon {
        width: parent.width
        title: "Accounts Management / "
        subTitle: "Profit Account 1"
        backPath: "/AccountManage"
    }
}
