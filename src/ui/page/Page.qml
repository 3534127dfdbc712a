import QtQuick
import App.Frame
import App.Screens.WorkItem
import App.Screens.Dashboard
import App.Screens.Statistics
import App.Screens.Accounts
import App.Screens.Hardware
import App.Screens.Settings

// The page: the frame with the view of every screen the route table names,
// each created from its compiled module when its route becomes current.
Frame {
    id: page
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

    Component { id: workItem; WorkItemView { services: page.services; routeId: page.screenRouteId } }
    Component { id: dashboard; DashboardView { services: page.services; routeId: page.screenRouteId } }
    Component { id: workloadStatistics; WorkloadStatisticsView { services: page.services; routeId: page.screenRouteId } }
    Component { id: taskBenefitStatistics; TaskBenefitStatisticsView { services: page.services; routeId: page.screenRouteId } }
    Component { id: accountManage; AccountManageView { services: page.services; routeId: page.screenRouteId } }
    Component { id: addAccount; AddAccountView { services: page.services; routeId: page.screenRouteId } }
    Component { id: accountDetail; AccountDetailView { services: page.services; routeId: page.screenRouteId } }
    Component { id: hardwareInformation; HardwareInformationView { services: page.services; routeId: page.screenRouteId } }
    Component { id: allGpuInformation; AllGPUInformationView { services: page.services; routeId: page.screenRouteId } }
    Component { id: systemSettings; SystemSettingsView { services: page.services; routeId: page.screenRouteId } }
}
