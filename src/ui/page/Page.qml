import QtQuick
import App.Frame

// The page: the frame with the screen of every route. Each screen is a
// compiled view of its own module, created when its route becomes current.
Frame {
    screens: ({
        WorkItem: "qrc:/App/Screens/WorkItem/WorkItemView.qml",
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
}
