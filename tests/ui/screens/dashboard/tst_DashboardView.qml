import QtQuick
import QtTest
import App.Style
import App.Navigation
import App.Screens.Dashboard

// What the Dashboard binds to which place, and where its link rows lead.
Item {
    id: host
    width: 1280
    height: 800

    TestCase {
        id: testCase
        name: "DashboardView"
        when: windowShown

        Component {
            id: viewComponent
            DashboardView { width: 1070; services: testServices; routeId: "" }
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
            tryVerify(() => findChild(view, "content_row").height > 0)
            return view
        }

        // The texts of the revenue rows that exist, by their place in the list.
        function rowTexts(view) {
            const rows = findChild(findChild(view, "revenue_info"), "data_list")
            let texts = []
            for (let i = 0; i < rows.count; ++i) {
                const row = rows.itemAtIndex(i)
                if (row)
                    texts.push(findChild(row, "item_num").text)
            }
            return texts
        }

        function init() {
            Style.vw = 12.8
            TestSim.reset()
            // A path that shows no screen: a link followed shows as a change.
            Navigation.open("/Start")
        }

        function test_figuresInTheirPlaces() {
            TestSim.setData("client/globalstatistics", { total_workload: 1234567, total_task: 1234567, node_nums: 12 })
            TestSim.setData("client/statistics", { total_workload: 5000, total_task: 1234 })
            const view = loadedView()
            const global = findChild(view, "global_data")
            const globalValues = itemsNamed(global, "data_item_value").map(t => t.text)
            compare(globalValues, ["1,234,567", "1234567", "12"])

            const mine = findChild(view, "total_workload")
            compare(itemsNamed(mine, "item_num").map(t => t.text), ["5,000", "1,234"])
            compare(itemsNamed(mine, "item_desc").map(t => t.text),
                    ["Completed Workloads", "Tasks Have Been Completed"])

            // One revenue row per account, in list order, each with its figure and unit.
            const revenue = findChild(view, "revenue_info")
            const vm = findChild(view, "viewModel")
            const numbers = rowTexts(view)
            compare(numbers.length, TestSim.accounts().length)
            compare(vm.revenueRows.count, numbers.length)
            for (let i = 0; i < numbers.length; ++i)
                compare(numbers[i], vm.revenueRows.revenue(i))
            verify(numbers[0].length > 4 && numbers[0].endsWith(" ZVU"))
            // The panel keeps its height; rows that do not fit scroll inside it.
            compare(revenue.height, Style.px(20.65))
        }

        // A figure too long for its column is drawn whole, smaller, at the
        // narrowest window too.
        function test_longFiguresStayWhole_data() {
            return [{ tag: "1280", vw: 12.8 }, { tag: "800", vw: 8 }]
        }
        function test_longFiguresStayWhole(data) {
            Style.vw = data.vw
            TestSim.setData("client/globalstatistics",
                            { total_workload: 123456789012345, total_task: 98765432109876, node_nums: 123456789012 })
            const view = loadedView()
            view.width = data.vw * 100 * 0.836
            const values = itemsNamed(findChild(view, "global_data"), "data_item_value")
            compare(values.map(t => t.text), ["123,456,789,012,345", "98765432109876", "123456789012"])
            for (const t of values) {
                verify(!t.truncated, t.text)
                tryVerify(() => t.contentWidth <= t.width + 0.5, 1000, t.text + " " + t.contentWidth + " > " + t.width)
            }
        }

        function test_emptyAccountList() {
            TestSim.setAccounts([])
            const view = loadedView()
            const revenue = findChild(view, "revenue_info")
            compare(itemsNamed(revenue, "item_num").length, 0)
            verify(findChild(revenue, "links_con").visible)
            compare(TestSim.requestCount("client/totalreward"), 0)
        }

        function test_manyAccountsStayInsideThePanel() {
            let accounts = []
            for (let i = 0; i < 12; ++i)
                accounts.push("0x" + String(i).padStart(40, "a"))
            TestSim.setAccounts(accounts)
            const view = loadedView()
            const revenue = findChild(view, "revenue_info")
            compare(findChild(revenue, "data_list").count, 12)
            const link = itemsNamed(revenue, "links_con")[0]
            tryVerify(() => link.y > 0)
            const linkBottom = link.mapToItem(revenue, 0, link.height).y
            verify(linkBottom <= revenue.height, "the link row stays inside the panel")
            const rows = findChild(revenue, "data_list")
            verify(rows.clip)
            verify(rows.contentHeight > rows.height)
        }

        // Whether the panel's colour covers the row list's edge where a row's
        // tile would otherwise be drawn: the cue that more rows lie past it.
        property string pixelSeen
        function edgeFaded(rows, image, top) {
            const tile = findChild(rows.itemAtIndex(rows.indexAt(1, rows.contentY + (top ? 1 : rows.height - 2))), "item_left")
            const at = rows.mapToItem(host, tile.mapToItem(rows, tile.width / 2, 0).x, top ? 0 : rows.height - 1)
            // A whole pixel inside the list's edge, which may fall between pixels.
            const c = image.pixel(Math.floor(at.x), top ? Math.ceil(at.y) + 1 : Math.floor(at.y))
            const p = Style.panelColor
            pixelSeen = String(c)
            return Math.abs(c.r - p.r) + Math.abs(c.g - p.g) + Math.abs(c.b - p.b) < 0.15
        }

        function test_moreAccountsCue_data() {
            return [
                { tag: "all fit", accounts: 3, atEnd: false, above: false, below: 0 },
                { tag: "one more", accounts: 4, atEnd: false, above: false, below: 1 },
                { tag: "three more", accounts: 6, atEnd: false, above: false, below: 3 },
                { tag: "scrolled to the end", accounts: 6, atEnd: true, above: true, below: 0 },
            ]
        }
        function test_moreAccountsCue(data) {
            let accounts = []
            for (let i = 0; i < data.accounts; ++i)
                accounts.push("0x" + String(i).padStart(40, "c"))
            TestSim.setAccounts(accounts)
            const view = loadedView()
            const revenue = findChild(view, "revenue_info")
            const rows = findChild(revenue, "data_list")
            compare(rows.count, data.accounts)
            if (data.atEnd) {
                rows.positionViewAtEnd()
                tryVerify(() => rows.atYEnd)
            }
            tryVerify(() => rows.itemAtIndex(rows.indexAt(1, rows.contentY + rows.height - 2)) !== null)
            waitForRendering(rows)
            const image = grabImage(host)
            compare(edgeFaded(rows, image, false), data.below > 0, "bottom edge " + pixelSeen)
            compare(edgeFaded(rows, image, true), data.above, "top edge " + pixelSeen)
            // The cue is read as what it says; when there is nothing more it is not there.
            const cue = findChild(revenue, "more_rows")
            compare(cue.visible, data.below > 0)
            if (data.below > 0)
                compare(cue.Accessible.name, data.below === 1 ? "1 more account" : data.below + " more accounts")
        }

        // The cue at a cut edge leaves the figure and the caption of the row
        // it lies on as they are drawn without it.
        function test_moreAccountsCueSparesTheTexts_data() {
            return [
                { tag: "below", atEnd: false, cue: "more_rows", row: 2 },
                { tag: "above", atEnd: true, cue: "more_rows_above", row: 3 },
            ]
        }
        function test_moreAccountsCueSparesTheTexts(data) {
            let accounts = []
            for (let i = 0; i < 6; ++i)
                accounts.push("0x" + String(i).padStart(40, "d"))
            TestSim.setAccounts(accounts)
            const view = loadedView()
            const revenue = findChild(view, "revenue_info")
            const rows = findChild(revenue, "data_list")
            if (data.atEnd) {
                rows.positionViewAtEnd()
                tryVerify(() => rows.atYEnd)
            }
            tryVerify(() => rows.itemAtIndex(data.row) !== null)
            const cue = findChild(revenue, data.cue)
            verify(cue.visible)
            const texts = findChild(rows.itemAtIndex(data.row), "item_right")
            const box = texts.mapToItem(host, 0, 0)
            const grab = () => {
                waitForRendering(rows)
                const image = grabImage(host)
                let out = []
                for (let y = Math.ceil(box.y); y < Math.floor(box.y + texts.height); ++y)
                    for (let x = Math.ceil(box.x); x < Math.floor(box.x + texts.width); x += 2)
                        out.push(String(image.pixel(x, y)))
                return out
            }
            const withCue = grab()
            cue.visible = false
            const without = grab()
            let differ = 0
            for (let i = 0; i < without.length; ++i)
                differ += withCue[i] !== without[i] ? 1 : 0
            compare(differ, 0, "pixels of the row's texts the cue changes")
        }

        function test_longListMakesOnlyTheRowsInSight() {
            let accounts = []
            for (let i = 0; i < 400; ++i)
                accounts.push("0x" + String(i).padStart(40, "b"))
            TestSim.setAccounts(accounts)
            const view = loadedView()
            const vm = findChild(view, "viewModel")
            const revenue = findChild(view, "revenue_info")
            const rows = findChild(revenue, "data_list")
            compare(rows.count, 400)
            compare(revenue.height, Style.px(20.65))
            const made = () => itemsNamed(revenue, "item_num").filter(t => t.visible)
            verify(made().length < 30, "rows made: " + made().length)

            // At the end the last account's row is made, whole in sight, with its figure.
            rows.positionViewAtEnd()
            tryVerify(() => rows.itemAtIndex(399) !== null)
            const last = rows.itemAtIndex(399)
            compare(findChild(last, "item_num").text, vm.revenueRows.revenue(399))
            verify(findChild(last, "item_num").text.length > 4)
            // (The list puts its end on a whole pixel.)
            const box = last.mapToItem(rows, 0, 0)
            verify(box.y >= 0 && box.y + last.height <= rows.height + 1, "last row at " + box.y)
            compare(rows.itemAtIndex(0), null)
            verify(made().length < 30, "rows made: " + made().length)
        }

        function test_linkRows_data() {
            return [
                { tag: "workload circle", panel: "total_workload", part: "icon", path: "/Dashboard/WorkloadStatistics" },
                { tag: "workload text", panel: "total_workload", part: "label", path: "/Dashboard/WorkloadStatistics" },
                { tag: "revenue circle", panel: "revenue_info", part: "icon", path: "/Dashboard/TaskBenefitStatistics" },
                { tag: "revenue text", panel: "revenue_info", part: "label", path: "/Dashboard/TaskBenefitStatistics" },
            ]
        }

        function test_linkRows(data) {
            const view = loadedView()
            const link = itemsNamed(findChild(view, data.panel), "links_con")[0]
            const target = findChild(link, data.part)
            verify(target)
            mouseClick(target)
            compare(Navigation.currentPath, data.path)
        }
    }
}
