import QtQuick
import QtTest
import App.Style
import App.Images
import App.Layout
import App.Tables
import App.Navigation
import App.Kit

// The frame as a person sees it: the start route, the highlighted entry,
// clicks on the current entry, sizes that follow the width, the pager.
Item {
    id: root
    width: 1600
    height: 900

    PageFrame {
        id: frame
        anchors.fill: parent
        services: null
        // Every route's screen, each telling which one it is.
        views: QtObject {
            function viewDocument(screen) { return Qt.resolvedUrl("TestScreen.qml") }
        }
    }

    // The route of each screen that appears, in turn.
    property var shownScreens: []
    Connections {
        target: frame
        function onCurrentScreenChanged() {
            if (frame.currentScreen)
                root.shownScreens.push(Navigation.screen)
        }
    }

    RowTable { id: rows; fields: ["n"] }
    PagedTable {
        id: table
        y: 400
        width: 800
        table: rows
        titles: ["N"]
    }

    // Tags made by a Repeater inside the grid, as on the hardware screen.
    Grid24 {
        id: tagGrid
        y: 700
        width: 400
        columnGap: 8
        rowGap: 8
        Repeater {
            id: tagRepeater
            model: 2
            delegate: Rectangle { Grid24.span: 6; height: 30 }
        }
    }

    // A cell whose span changes after it was laid out, beside one that
    // gives none (a whole line).
    Grid24 {
        id: spanGrid
        y: 760
        width: 400
        rowGap: 8
        Rectangle { id: changing; Grid24.span: 12; height: 20 }
        Rectangle { id: sibling; Grid24.span: 12; height: 20 }
        Rectangle { id: whole; height: 20 }
    }

    // Two balance cards of one size, as the tiles of a screen are, and one
    // of another.
    RoundedImage { id: card; x: 900; y: 400; width: 200; height: 100; radius: 8; asset: "accountBg1" }
    RoundedImage { id: twin; x: 900; y: 520; width: 200; height: 100; radius: 8; asset: "accountBg1" }
    RoundedImage { id: other; x: 1120; y: 400; width: 120; height: 60; asset: "accountBg1" }
    Component {
        id: cardComponent
        RoundedImage { x: 1120; y: 500; asset: "accountBg1" }
    }

    TestCase {
        name: "Frame"
        when: windowShown

        function entry(n) { return findChild(frame, "menu_item_" + n) }

        function test_1_startOpensWorkItemWithOnlyEntryOneHighlighted() {
            compare(Navigation.currentPath, "/WorkItem")
            verify(frame.currentScreen !== null)
            for (let n = 1; n <= 5; ++n)
                compare(Qt.colorEqual(entry(n).color, Style.accent), n === 1, "entry " + n)
        }

        function test_2_clickingTheCurrentEntryLoadsNothing() {
            const shown = frame.currentScreen
            root.shownScreens = []
            mouseClick(entry(1))
            verify(frame.currentScreen === shown)
            // The second entry's screen comes after anything the first click
            // could have started: it is the only screen that appears.
            mouseClick(entry(2))
            tryVerify(() => frame.currentScreen !== null && frame.currentScreen !== shown)
            compare(root.shownScreens, ["Dashboard"])
            compare(Navigation.currentPath, "/Dashboard")
            verify(Qt.colorEqual(entry(2).color, Style.accent))
        }

        function test_3_literalRouteWinsOverParameter() {
            Navigation.open("/AccountManage/AddAccount")
            compare(Navigation.screen, "AddAccount")
            Navigation.open("/AccountManage/x")
            compare(Navigation.screen, "AccountDetail")
            compare(frame.currentScreen.routeId, "x")
            // The Account Management entry is highlighted on both.
            verify(entry(3).highlighted)
        }

        function test_4_unknownPathLeavesTheContentEmpty() {
            Navigation.open("/Nowhere")
            verify(frame.currentScreen === null)
            for (let n = 1; n <= 5; ++n)
                verify(!entry(n).highlighted, "entry " + n)
        }

        function test_5_sizesFollowTheWidth() {
            const menu = findChild(frame, "menu_con")
            compare(menu.width, 1600 * 0.0863)
            root.width = 800
            compare(menu.width, 800 * 0.0863)
            compare(menu.height, 800 * 0.471)
            // Fixed pixel sizes stay: the table's row height does not scale.
            compare(table.rowHeight, 16 * 1.5715 + 32)
            root.width = 1600
        }

        function test_6_elevenRowsPageAsTenAndOne() {
            const list = []
            for (let i = 0; i < 11; ++i)
                list.push({ n: i })
            rows.setRows(list)
            compare(rows.rowCount, 11)
            compare(rows.pageCount, 2)
            const prev = findChild(table, "pager_prev")
            const next = findChild(table, "pager_next")
            verify(Qt.colorEqual(prev.color, "#343332"))
            verify(Qt.colorEqual(next.color, "#2f54eb"))
            mouseClick(next)
            compare(rows.page, 2)
            verify(Qt.colorEqual(prev.color, "#2f54eb"))
            verify(Qt.colorEqual(next.color, "#343332"))
            verify(!findChild(table, "table_empty").visible)
            rows.setRows([])
            verify(findChild(table, "table_empty").visible)
            verify(!findChild(table, "pager").visible)
        }

        // One table for the route matching, the screen the page shows and
        // the side-menu entries it highlights.
        function test_8_routes_data() {
            return [
                { tag: "start", path: "/", screen: "WorkItem", routeId: "", lit: [1] },
                { tag: "work item", path: "/WorkItem", screen: "WorkItem", routeId: "", lit: [1] },
                { tag: "dashboard", path: "/Dashboard", screen: "Dashboard", routeId: "", lit: [2] },
                { tag: "trailing slash", path: "/Dashboard/", screen: "Dashboard", routeId: "", lit: [2] },
                { tag: "workload", path: "/Dashboard/WorkloadStatistics", screen: "WorkloadStatistics", routeId: "", lit: [2] },
                { tag: "task benefit", path: "/Dashboard/TaskBenefitStatistics", screen: "TaskBenefitStatistics", routeId: "", lit: [2] },
                { tag: "accounts", path: "/AccountManage", screen: "AccountManage", routeId: "", lit: [3] },
                { tag: "add account", path: "/AccountManage/AddAccount", screen: "AddAccount", routeId: "", lit: [3] },
                { tag: "account detail", path: "/AccountManage/0xab%2Fcd", screen: "AccountDetail", routeId: "0xab/cd", lit: [3] },
                { tag: "hardware", path: "/HardwareInformation", screen: "HardwareInformation", routeId: "", lit: [4] },
                { tag: "all gpus", path: "/HardwareInformation/AllGPUInformation", screen: "AllGPUInformation", routeId: "", lit: [4] },
                { tag: "settings", path: "/SystemSettings", screen: "SystemSettings", routeId: "", lit: [5] },
                { tag: "case differs", path: "/dashboard", screen: "", routeId: "", lit: [] },
                { tag: "too deep", path: "/Dashboard/WorkloadStatistics/x", screen: "", routeId: "", lit: [2] },
                { tag: "unknown", path: "/Nowhere", screen: "", routeId: "", lit: [] }
            ]
        }
        function test_8_routes(data) {
            Navigation.open(data.path)
            compare(Navigation.screen, data.screen)
            if (data.screen.length > 0) {
                verify(frame.currentScreen !== null)
                compare(frame.currentScreen.name, data.screen)
                compare(frame.currentScreen.routeId, data.routeId)
            } else {
                verify(frame.currentScreen === null)
            }
            for (let n = 1; n <= 5; ++n)
                compare(entry(n).highlighted, data.lit.indexOf(n) >= 0, "entry " + n)
        }

        function test_7_heldScreenComesWhenReleased() {
            // As at start-up: the frame first, the route's screen once released.
            const held = heldFrame.createObject(root, { holdScreen: true })
            Navigation.open("/Dashboard")
            verify(held.currentScreen === null)
            verify(frame.currentScreen !== null) // only the held frame waits
            held.holdScreen = false
            verify(held.currentScreen !== null)
            compare(findChild(held, "menu_item_2").highlighted, true)
            held.destroy()
        }

        function test_8_repeaterTakesNoPlaceInTheGrid() {
            // Two tags fit one line: the grid is one line tall, so the cell
            // around it needs no scroll bar.
            tryCompare(tagGrid, "implicitHeight", 30)
            tagRepeater.model = 5
            tryCompare(tagGrid, "implicitHeight", 30 + 8 + 30)
            tagRepeater.model = 2
        }

        // A card holds its picture at the size it is drawn at, not at the
        // picture's own 1184 x 576, and a new size gets its own picture once
        // the size has settled, the old one drawn until then.
        function test_10_cardsHoldThePictureAtTheSizeShown() {
            tryCompare(card, "pictureSize", Qt.size(200, 100))
            tryCompare(twin, "pictureSize", Qt.size(200, 100))
            tryCompare(other, "pictureSize", Qt.size(120, 60))
            card.width = 250
            card.width = 300
            compare(card.pictureSize, Qt.size(200, 100))
            tryCompare(card, "pictureSize", Qt.size(300, 100))
            compare(twin.pictureSize, Qt.size(200, 100))
            card.asset = ""
            compare(card.pictureSize, Qt.size(0, 0))
            card.asset = "accountBg1"
            tryCompare(card, "pictureSize", Qt.size(300, 100))
        }

        // A card made again at a size shown a moment ago, as when its screen
        // opens again, has its picture at once.
        function test_11_aCardMadeAgainHasItsPictureAtOnce() {
            const first = createTemporaryObject(cardComponent, root, { width: 210, height: 90 })
            tryCompare(first, "pictureSize", Qt.size(210, 90))
            first.destroy()
            wait(0)
            const again = createTemporaryObject(cardComponent, root, { width: 210, height: 90 })
            compare(again.pictureSize, Qt.size(210, 90))
        }

        function test_9_spansAreReadWhenTheyChange() {
            tryCompare(spanGrid, "implicitHeight", 20 + 8 + 20)
            compare(changing.width, 200)
            compare(sibling.x, 200)
            compare(whole.width, 400)
            changing.Grid24.span = 24
            tryCompare(sibling, "y", 28)
            compare(changing.width, 400)
            compare(spanGrid.implicitHeight, 3 * 20 + 2 * 8)
            changing.Grid24.span = 12
            tryCompare(sibling, "y", 0)
        }
    }

    Component {
        id: heldFrame
        PageFrame {
            id: heldPage
            width: 1600
            height: 900
            services: null
            views: QtObject {
                function viewDocument(screen) { return screen === "Dashboard" ? Qt.resolvedUrl("TestScreen.qml") : "" }
            }
        }
    }
}
