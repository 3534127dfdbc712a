import QtQuick
import App.ScreenBase
import App.Kit
import App.Screens.Statistics

// Task Benefit Statistics: the worker's tasks with the income of each.
ScreenBase {
    id: screen
    objectName: "table_con"

    screenName: "TaskBenefitStatistics"
    readonly property TaskBenefitStatisticsViewModel vm: viewModel as TaskBenefitStatisticsViewModel

    Column {
        width: screen.width
        SubScreenHeader {
            title: "Dashboard / "
            subTitle: "Task Benefit Statistics"
            backPath: "/Dashboard"
        }
        PagedTable {
            width: parent.width
            table: screen.vm.table
            titles: ["Time", "Task ID", "Type", "Base Model", "Workload", "Income", "Profit Account"]
            accessibleName: "Task Benefit Statistics"
        }
    }
}
