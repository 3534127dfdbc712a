import QtQuick
import App.Frame
import App.Kit
import App.Screens.Statistics

// Task Benefit Statistics: the worker's tasks with the income of each.
Screen {
    id: screen
    objectName: "table_con"

    TaskBenefitStatisticsViewModel { id: vm; services: screen.services }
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
            // The profit account is shown whole: its column keeps room for a
            // 42-character address (and at least 30% of the width); the other
            // columns share the rest and wrap their texts when the window is narrow.
            readonly property real others: 1.9 + 1.2 + 1.0 + 1.3 + 1.0 + 1.0
            readonly property real accountShare:
                Math.min(0.8, Math.max(0.3, (addressWidth.advanceWidth + 2 * cellPadding + 2) / Math.max(1, width)))
            weights: [1.9, 1.2, 1.0, 1.3, 1.0, 1.0, others * accountShare / (1 - accountShare)]
            TextMetrics {
                id: addressWidth
                font.family: Style.fontFamily
                font.pixelSize: 16
                font.preferShaping: false // as the cells draw it
                // A typical mix of hex digits.
                text: "0x" + "8d0c".repeat(10)
            }
        }
    }

    Component.onCompleted: vm.load()
}
