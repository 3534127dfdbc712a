import QtQuick
import QtTest
import App.Style
import App.Navigation
import App.Screens.Accounts

// The detail screen sends its route's address and shows the rows under
// "Time", "Type" and "Amount"; its sub-title never changes.
Item {
    id: host
    width: 1280
    height: 800

    TestCase {
        id: testCase
        name: "AccountDetailView"
        when: windowShown

        Component {
            id: viewComponent
            AccountDetailView { width: 1070; services: testServices; routeId: "" }
        }

        function init() {
            Style.vw = 12.8
            TestSim.reset()
            // A path that shows no screen: a link followed shows as a change.
            Navigation.open("/Start")
        }

        function test_rowsUnderTheirTitles() {
            TestSim.setData("client/incomerecord", { total: 2, data: [
                { time: "2024-05-09 10:00:00", type: "Task Reward", income: 1.5 },
                { time: "2024-05-10 10:00:00", type: "Withdraw", income: "-3" } ] })
            const view = createTemporaryObject(viewComponent, host, { routeId: "0x" + "7".repeat(40) })
            const vm = findChild(view, "viewModel")
            tryCompare(vm, "loading", false, 10000)
            compare(vm.routeId, "0x" + "7".repeat(40))
            compare(TestSim.requestCount("client/incomerecord"), 1)
            const table = findChild(view, "table")
            compare(table.titles, ["Time", "Type", "Amount"])
            compare(table.table.rowCount, 2)
            const heading = findChild(view, "bream_title")
            compare(heading.title, "Accounts Management / ")
            compare(heading.subTitle, "Profit Account 1")
        }

        function test_backOpensTheList() {
            const view = createTemporaryObject(viewComponent, host, { routeId: "x" })
            tryCompare(findChild(view, "viewModel"), "loading", false, 10000)
            mouseClick(findChild(view, "backButton"))
            compare(Navigation.currentPath, "/AccountManage")
        }
    }
}
