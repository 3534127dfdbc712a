import QtQuick
import App.ScreenBase
import App.Kit
import App.Screens.Accounts

// The income records of one profit account. The sub-title names the first
// account whichever account is shown.
ScreenBase {
    id: screen
    objectName: "table_con"

    AccountDetailViewModel {
        id: vm
        services: screen.services
        objectName: "viewModel"
        routeId: screen.routeId
    }
    Component.onCompleted: vm.load()

    SubScreenHeader {
        id: heading
        width: screen.width
        title: "Accounts Management / "
        subTitle: "Profit Account 1"
        backPath: "/AccountManage"
    }

    PagedTable {
        y: heading.height
        width: screen.width
        table: vm.table
        titles: ["Time", "Type", "Amount"]
        accessibleName: "Income Records"
    }
}
