import QtQuick
import App.ScreenBase
import App.Kit
import App.Screens.Statistics

// Workload Statistics: the owner's days beside the network's figures.
ScreenBase {
    id: screen
    objectName: "table_con"

    screenName: "WorkloadStatistics"
    readonly property WorkloadStatisticsViewModel vm: viewModel as WorkloadStatisticsViewModel

    Column {
        width: screen.width
        SubScreenHeader {
            title: "Dashboard / "
            subTitle: "Workload Statistics"
            backPath: "/Dashboard"
        }
        PagedTable {
            width: parent.width
            table: screen.vm.table
            titles: ["Date", "Run Time", "Global Workload", "Global Tasks", "My Workload", "My Tasks"]
            accessibleName: "Workload Statistics"
        }
    }
}
