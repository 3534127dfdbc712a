import QtQuick
import App.Frame

Screen {
    objectName: "AddAccountView"
    BreamCon {
        width: parent.width
        title: "Add A Profit Accounts"
        subTitle: ""
        backPath: "/AccountManage"
    }
}
