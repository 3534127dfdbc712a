import QtQuick
import QtTest
import App.Style
import App.Navigation
import App.Screens.Accounts

// The tile grid: account tiles three to a line in list order, the adding
// tile last; each tile's amounts and its detail link.
Item {
    id: host
    width: 1280
    height: 800

    TestCase {
        id: testCase
        name: "AccountManageView"
        when: windowShown

        Component {
            id: viewComponent
            AccountManageView { width: 1070; services: testServices; routeId: "" }
        }

        // The view inside a scroller, as the page shows it.
        Component {
            id: scrolledComponent
            Flickable {
                width: 1070
                height: 800
                contentWidth: width
                contentHeight: scrolledView.height
                clip: true
                property alias view: scrolledView
                AccountManageView { id: scrolledView; width: 1070; services: testServices; routeId: "" }
            }
        }

        function itemsNamed(root, name) {
            let found = []
            for (let i = 0; i < root.children.length; ++i) {
                const child = root.children[i]
                if (child.objectName === name)
                    found.push(child)
                found = found.concat(itemsNamed(child, name))
            }
            return found
        }

        function loadedView() {
            const view = createTemporaryObject(viewComponent, host)
            verify(view)
            const vm = findChild(view, "viewModel")
            verify(vm)
            tryCompare(vm, "loading", false, 10000)
            // Laid out once the grid has placed its cells.
            tryVerify(() => findChild(view, "account_grid").height > 0)
            return view
        }

        // The grid's cells in child order, without the repeater.
        function cells(view) {
            const grid = findChild(view, "account_grid")
            let list = []
            for (let i = 0; i < grid.children.length; ++i) {
                if (grid.children[i].objectName === "item_content" || grid.children[i].objectName === "add_account")
                    list.push(grid.children[i])
            }
            return list
        }

        function init() {
            Style.vw = 12.8
            TestSim.reset()
            // A path that shows no screen: a link followed shows as a change.
            Navigation.open("/Start")
        }

        function test_noAccounts() {
            TestSim.setAccounts([])
            const view = loadedView()
            const list = cells(view)
            compare(list.length, 1)
            compare(list[0].objectName, "add_account")
            compare(list[0].x, 0)
            compare(list[0].y, 0)
            compare(view.height, Style.px(47.1))
        }

        function test_tileShowsEachAmountInItsPlace() {
            // Three different amounts: a tile that showed one in the place of
            // another (the balance is what is left to claim) fails here.
            TestSim.setAccounts(["0x" + "5".repeat(40)])
            TestSim.setData("client/totalreward", { claimed: 1.5, total: 7.25, unclaimed: 5.75 })
            const view = loadedView()
            tryVerify(() => cells(view).length === 2)
            const tile = cells(view)[0]
            tryCompare(findChild(tile, "account_balance_number_value"), "text", "5.75")
            compare(itemsNamed(tile, "account_data_title").map(t => t.text), ["Total Account Revenue", "Withdraw"])
            compare(itemsNamed(tile, "account_data_number_value").map(t => t.text), ["7.25", "1.5"])
        }

        function test_fourAccounts() {
            const accounts = ["0x" + "1".repeat(40), "0x" + "2".repeat(40), "0x" + "3".repeat(40), "0x" + "4".repeat(40)]
            TestSim.setAccounts(accounts)
            const view = loadedView()
            tryVerify(() => cells(view).length === 5 && cells(view)[1].x > 0 && cells(view)[4].y > 0)
            const list = cells(view)
            // Line 1: accounts 1 to 3; line 2: account 4, then the adding tile.
            const third = (1070 + 24) / 3
            for (let i = 0; i < 3; ++i) {
                compare(list[i].y, 0)
                fuzzyCompare(list[i].x, i * third, 0.5)
                fuzzyCompare(list[i].width, third - 24, 0.5)
            }
            compare(list[3].x, 0)
            compare(list[3].y, list[0].height + 24)
            fuzzyCompare(list[4].x, third, 0.5)
            compare(list[4].y, list[3].y)
            compare(list[4].objectName, "add_account")
            // The second line extends the page downwards.
            verify(view.height > Style.px(47.1))

            for (let i = 0; i < 4; ++i) {
                compare(list[i].title, "Profit Accounts " + (i + 1))
                const balance = findChild(list[i], "account_balance_number_value")
                verify(balance.text.length > 0)
                compare(findChild(list[i], "account_balance_number_unit").text, " ZUV")
                const numbers = itemsNamed(list[i], "account_data_number_value")
                compare(numbers.length, 2)
                verify(numbers[0].text.length > 0 && numbers[1].text.length > 0)
                compare(itemsNamed(list[i], "account_data_number_unit").map(t => t.text), [" ZVU", " ZVU"])
                compare(findChild(list[i], "account_num").text,
                        accounts[i].substring(0, 6) + "*".repeat(24) + accounts[i].substring(38))
            }

            // The detail button of the second account opens its detail screen.
            mouseClick(findChild(list[1], "detail_button"))
            compare(Navigation.currentPath, "/AccountManage/" + accounts[1])
            compare(Navigation.screen, "AccountDetail")
            compare(Navigation.routeId, accounts[1])
        }

        function test_longListMakesOnlyTheTilesInSight() {
            let accounts = []
            for (let i = 0; i < 300; ++i)
                accounts.push("0x" + String(i).padStart(40, "c"))
            TestSim.setAccounts(accounts)
            const scroller = createTemporaryObject(scrolledComponent, host)
            const view = scroller.view
            const vm = findChild(view, "viewModel")
            tryCompare(vm, "loading", false, 10000)
            const grid = findChild(view, "account_grid")
            compare(grid.count, 300)
            // Every line keeps its place: 100 lines of accounts, the adding tile on a 101st.
            const add = findChild(view, "add_account")
            const pitch = add.height + 24
            tryCompare(add, "y", 100 * pitch)
            compare(add.x, 0)
            compare(grid.height, 100 * pitch + add.height)
            const madeTiles = () => cells(view).filter(t => t.objectName === "item_content")
            verify(madeTiles().length <= 12, "tiles made: " + madeTiles().length)

            // At the end of the page: the last accounts' tiles, in their places, in sight.
            scroller.contentY = scroller.contentHeight - scroller.height
            const tileOf = n => madeTiles().find(t => t.title === "Profit Accounts " + n)
            tryVerify(() => tileOf(300) !== undefined && tileOf(298) !== undefined)
            const third = (1070 + 24) / 3
            for (const n of [298, 299, 300]) {
                const tile = tileOf(n)
                verify(tile, "tile " + n)
                compare(tile.y, 99 * pitch)
                fuzzyCompare(tile.x, ((n - 1) % 3) * third, 0.5)
                compare(findChild(tile, "account_num").text,
                        accounts[n - 1].substring(0, 6) + "*".repeat(24) + accounts[n - 1].substring(38))
                const box = tile.mapToItem(scroller, 0, 0)
                verify(box.y + tile.height > 0 && box.y < scroller.height, "tile " + n + " at " + box.y)
            }
            verify(findChild(tileOf(300), "account_data_number_value").text.length > 0)
            verify(tileOf(150) === undefined)
            // Those scrolled away go by the next frame.
            tryVerify(() => madeTiles().length <= 12, 5000, "tiles made: " + madeTiles().length)
        }

        function test_withdrawIsInertAndAddingTileLinks() {
            TestSim.setAccounts(["0x" + "1".repeat(40)])
            const view = loadedView()
            tryVerify(() => cells(view).length === 2 && cells(view)[1].x > 0)
            const list = cells(view)
            mouseClick(findChild(list[0], "withdraw_button"))
            compare(Navigation.currentPath, "/Start")
            mouseClick(findChild(list[1], "add_account_link"))
            compare(Navigation.currentPath, "/AccountManage/AddAccount")
            compare(Navigation.screen, "AddAccount")
        }
    }
}
