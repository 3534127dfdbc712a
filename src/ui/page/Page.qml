import QtQuick
import App.Frame
import App.Screens.WorkItem
import App.Screens.Dashboard
import App.Screens.Statistics
import App.Screens.Accounts
import App.Screens.Hardware
import App.Screens.Settings

// The page: the frame with the screen of every route.
Frame {
    screens: ({
        WorkItem: workItem,
        Dashboard: dashboard,
        WorkloadStatistics: workloadStatistics,
        TaskBenefitStatistics: taskBenefitStatistics,
        AccountManage: accountManage,
        AddAccount: addAccount,
        AccountDetail: accountDetail,
        HardwareInformation: hardwareInformation,
        AllGPUInformation: allGpuInformation,
        SystemSettings: systemSettings
    })

    Component { id: workItem; WorkItemView {} }
    Component { id: dashboard; DashboardView {} }
    Component { id: workloadStatistics; WorkloadStatisticsView {} }
    Component { id: taskBenefitStatistics; TaskBenefitStatisticsView {} }
    Component { id: accountManage; AccountManageView {} }
    Component { id: addAccount; AddAccountView {} }
    Component { id: accountDetail; AccountDetailView {} }
    Component { id: hardwareInformation; HardwareInformationView {} }
    Component { id: allGpuInformation; AllGPUInformationView {} }
    Component { id: systemSettings; SystemSettingsView {} }
}
