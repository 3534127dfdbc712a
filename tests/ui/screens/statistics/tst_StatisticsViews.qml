import QtQuick
import QtTest
import App.Style
import App.Navigation
import App.Screens.Statistics

// What the statistics views bind: heading, column titles in order, the
// cells of the first row under their titles, and "Back".
Item {
    id: stage
    width: 1200
    height: 800

    Component { id: workload; WorkloadStatisticsView { width: stage.width; services: testServices; routeId: "" } }
    Component { id: taskBenefit; TaskBenefitStatisticsView { width: stage.width; services: testServices; routeId: "" } }

    TestCase {
        name: "StatisticsViews"
        when: windowShown

        // A binding that depends on what it sets leaves the layout to chance.
        function init() { failOnWarning(/Binding loop detected/) }

        // The texts of the Text items below `item`, depth first.
        function texts(item) {
            let out = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.visible === false)
                    continue
                if (child.text !== undefined && child instanceof Text)
                    out.push(child.text)
                out = out.concat(texts(child))
            }
            return out
        }

        function open(component) {
            const view = createTemporaryObject(component, stage)
            verify(view)
            tryCompare(view.viewModel, "loading", false, 10000)
            return view
        }

        function test_workloadStatistics() {
            const view = open(workload)
            compare(view.objectName, "table_con")
            const heading = findChild(view, "bream_title")
            verify(heading.text.startsWith("DASHBOARD / "))
            verify(heading.text.indexOf("WORKLOAD STATISTICS") > 0)
            compare(texts(findChild(view, "table_header")),
                    ["Date", "Run Time", "Global Workload", "Global Tasks", "My Workload", "My Tasks"])
            const cells = texts(findChild(view, "table_body"))
            compare(cells.slice(0, 12), ["2024-05-09", "20h 5m", "140000000", "70000", "1200", "3",
                                         "2024-05-08", "19h", "", "", "900", "2"])
        }

        function test_taskBenefitStatistics() {
            const view = open(taskBenefit)
            const heading = findChild(view, "bream_title")
            verify(heading.text.indexOf("TASK BENEFIT STATISTICS") > 0)
            compare(texts(findChild(view, "table_header")),
                    ["Time", "Task ID", "Type", "Base Model", "Workload", "Income", "Profit Account"])
            compare(texts(findChild(view, "table_body")).slice(0, 7),
                    ["2024-05-09 10:00:00", "t-1", "Inference", "text-gen-7b", "12.5", "0.30",
                     "0x9f3c5e1a7b2d4c6e8f0a1b3c5d7e9f1a2b4c6d8e"])
        }

        // The Text items below `item`, depth first.
        function textItems(item) {
            let out = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child instanceof Text)
                    out.push(child)
                out = out.concat(textItems(child))
            }
            return out
        }

        // A word shorter than an ID is never broken; when the words do not
        // fit, the table scrolls sideways instead.
        function test_wordsStayWhole_data() {
            return [{ tag: "wide", width: 1200, scrolls: false }, { tag: "narrow", width: 420, scrolls: true }]
        }
        function test_wordsStayWhole(data) {
            const before = stage.width
            stage.width = data.width
            const view = open(taskBenefit)
            const cells = textItems(findChild(view, "table_header")).concat(textItems(findChild(view, "table_body")))
            let checked = 0
            for (const cell of cells) {
                if (cell.text.length === 0 || cell.text.length > 20 || /[\s-]/.test(cell.text))
                    continue
                ++checked
                compare(cell.lineCount, 1, cell.text)
            }
            verify(checked >= 5, "only " + checked + " cells checked")
            const scroller = findChild(view, "table_scroller")
            compare(scroller.interactive, data.scrolls)
            compare(scroller.contentWidth > scroller.width, data.scrolls)
            stage.width = before
        }

        // Whether the page's colour covers the table's edge on one side:
        // the cue that the table goes on past it.
        function edgeFaded(view, image, right) {
            const scroller = findChild(view, "table_scroller")
            const header = findChild(view, "table_header")
            const at = scroller.mapToItem(stage, right ? scroller.width - 1 : 0, header.height - 2)
            const c = image.pixel(Math.floor(at.x), Math.floor(at.y))
            const p = Style.frameColor
            return Math.abs(c.r - p.r) + Math.abs(c.g - p.g) + Math.abs(c.b - p.b) < 0.05
        }

        function test_sidewaysCue_data() {
            return [
                { tag: "fits", width: 1200, scrollTo: 0, left: false, right: false },
                { tag: "cut at the right", width: 420, scrollTo: 0, left: false, right: true },
                { tag: "cut on both sides", width: 420, scrollTo: 0.5, left: true, right: true },
                { tag: "cut at the left", width: 420, scrollTo: 1, left: true, right: false },
            ]
        }
        function test_sidewaysCue(data) {
            const before = stage.width
            stage.width = data.width
            const view = open(taskBenefit)
            const scroller = findChild(view, "table_scroller")
            scroller.contentX = data.scrollTo * Math.max(0, scroller.contentWidth - scroller.width)
            waitForRendering(scroller)
            const image = grabImage(stage)
            compare(edgeFaded(view, image, false), data.left, "left edge")
            compare(edgeFaded(view, image, true), data.right, "right edge")
            stage.width = before
        }

        function test_backOpensDashboard_data() {
            return [{ tag: "workload", component: workload }, { tag: "task benefit", component: taskBenefit }]
        }
        function test_backOpensDashboard(data) {
            Navigation.open("/Dashboard/WorkloadStatistics")
            const view = open(data.component)
            mouseClick(findChild(view, "backButton"))
            compare(Navigation.currentPath, "/Dashboard")
        }
    }
}
