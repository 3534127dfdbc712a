import QtQuick
import App.ScreenBase
import App.Kit
import App.Screens.Hardware

// All GPU Information: every GPU with its memory and status, ten to a page.
ScreenBase {
    id: screen
    objectName: "table_con"

    screenName: "AllGPUInformation"
    readonly property AllGPUInformationViewModel vm: viewModel as AllGPUInformationViewModel

    Column {
        width: screen.width
        SubScreenHeader {
            title: "Hardware Information / "
            subTitle: "All GPU Information"
            backPath: "/HardwareInformation"
        }
        PagedTable {
            width: parent.width
            table: screen.vm.table
            titles: ["GPU", "GPU RAM", ""]
            accessibleName: "All GPU Information"
        }
    }
}
