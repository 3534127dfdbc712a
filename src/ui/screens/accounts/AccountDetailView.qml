import QtQuick
import App.ScreenBase
import App.Kit
import App.Screens.Accounts

// The income records of one profit account. The sub-title names the first
// account whichever account is shown.
ScreenBase {
    id: screen
    objectName: "table_con"

    screenName: "AccountDetail"
    readonly property AccountDetailViewModel vm: viewModel as AccountDetailViewModel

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
        table: screen.vm.table
        titles: ["Time", "Type", "Amount"]
        accessibleName: "Income Records"
    }
}
