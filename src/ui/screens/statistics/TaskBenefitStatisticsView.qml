import QtQuick
import App.Frame

// Task Benefit Statistics: the worker's tasks with the income of each.
Screen {
    id: screen
    objectName: "table_con"

    TaskBenefitStatisticsViewModel { id: vm }
    readonly property alias viewModel: vm

    Column {
        width: screen.width
        BreamCon {
            title: "Dashboard / "
            subTitle: "Task Benefit Statistics"
            backPath: "/Dashboard"
        }
        PagedTable {
            width: parent.width
            table: vm.table
            titles: ["Time", "Task ID", "Type", "Base Model", "Workload", "Income", "Profit Account"]
            // The whole profit address needs the widest column.
            weights: [1.3, 1.2, 0.9, 1.2, 0.8, 0.8, 3.2]
        }
    }

    Component.onCompleted: vm.load()
}
