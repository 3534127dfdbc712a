import QtQuick
import App.Frame
import App.Screens.WorkItem

// The page: the frame with the view of every screen the route table names,
// each created from its compiled module when its route becomes current. The
// Work Item screen, which opens first, is compiled with the page; every other
// screen's view is loaded by its address in its module when first opened, so
// that the start loads no screen it does not show.
Frame {
    id: page
    screens: ({
        WorkItem: workItem,
        Dashboard: "qrc:/App/Screens/Dashboard/DashboardView.qml",
        WorkloadStatistics: "qrc:/App/Screens/Statistics/WorkloadStatisticsView.qml",
        TaskBenefitStatistics: "qrc:/App/Screens/Statistics/TaskBenefitStatisticsView.qml",
        AccountManage: "qrc:/App/Screens/Accounts/AccountManageView.qml",
        AddAccount: "qrc:/App/Screens/Accounts/AddAccountView.qml",
        AccountDetail: "qrc:/App/Screens/Accounts/AccountDetailView.qml",
        HardwareInformation: "qrc:/App/Screens/Hardware/HardwareInformationView.qml",
        AllGPUInformation: "qrc:/App/Screens/Hardware/AllGPUInformationView.qml",
        SystemSettings: "qrc:/App/Screens/Settings/SystemSettingsView.qml"
    })

    Component {
        id: workItem
        WorkItemView {
            services: page.services
            routeId: page.screenRouteId
            preloaded: page.headStart ? page.headStart.take("WorkItem") : null
        }
    }
}
