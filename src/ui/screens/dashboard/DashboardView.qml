import QtQuick
import App.Style
import App.Images
import App.Layout
import App.Accessibility
import App.ScreenBase
import App.Kit
import App.Screens.Dashboard

// The Dashboard: Global Data at the left (two thirds), My Total Workload and
// Revenue Information at the right (one third). The heading sits at the top
// of the 47.1vw root and the content row at its bottom.
ScreenBase {
    id: screen
    objectName: "dashboard"
    height: Math.max(Style.px(47.1), heading.height + content.height)

    screenName: "Dashboard"
    readonly property DashboardViewModel vm: viewModel as DashboardViewModel

    // One figure of Global Data: a rule in the item's colour, its title at the
    // top and the value at the bottom.
    component DataItem: Item {
        id: item
        Grid24.span: 8
        property string title
        property string value
        property color tint
        objectName: "data_item"
        height: Style.px(4.52)
        AccessibleNode {
            anchors.fill: parent
            name: item.title + " " + item.value
            Accessible.name: name
        }

        Rectangle {
            width: Style.px(0.16)
            height: parent.height
            color: item.tint
        }
        Text {
            x: Style.px(0.16 + 0.81)
            anchors.top: parent.top
            width: parent.width - x
            text: item.title
            color: item.tint
            font.family: Style.fontFamily
            font.pixelSize: Style.px(0.97)
            elide: Text.ElideRight
        }
        Text {
            objectName: "data_item_value"
            x: Style.px(0.16 + 0.81)
            anchors.bottom: parent.bottom
            width: parent.width - x
            text: item.value
            color: Style.text
            font.family: Style.fontFamily
            font.pixelSize: Style.px(1.85)
            font.weight: Font.DemiBold
            // A figure stays whole: too long for its column, it is drawn
            // smaller, not cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 1
        }
    }

    // A row of the right column: a decorative tile and a figure over its caption.
    // (A focus scope: a list gives the focus to its row, which hands it to
    // the row's reading.)
    component FigureRow: FocusScope {
        id: row
        property string number
        property string caption
        property real tileWidth: Style.px(5.16)
        property real tileHeight: Style.px(5.16)
        property real numberSize: Style.px(2.26)
        objectName: "data_item"
        width: parent ? parent.width : 0
        height: Math.max(tile.height, block.height)
        // Read as drawn, the figure over its caption; `account` names the
        // row where the caption alone would not.
        property string account
        property bool inSight: true
        AccessibleNode {
            id: rowReading
            anchors.fill: parent
            Accessible.ignored: !row.inSight && !activeFocus
            name: row.number + " " + row.caption + (row.account.length > 0 ? ", " + row.account : "")
            Accessible.name: name
            focus: true
            // The ring lies on the row's edge, inside it: the list clips
            // at its edges.
            Rectangle {
                id: rowBox
                anchors.fill: parent
                radius: Style.px(0.81)
                color: "transparent"
                visible: false
            }
            FocusRing {
                box: rowBox
                shown: rowReading.activeFocus
            }
        }

        Rectangle {
            id: tile
            objectName: "item_left"
            anchors.verticalCenter: parent.verticalCenter
            width: row.tileWidth
            height: row.tileHeight
            radius: Style.px(0.81)
            color: "#393c4a"
            RoundedImage {
                anchors.fill: parent
                radius: tile.radius
                asset: "accountBg1"
            }
        }
        Column {
            id: block
            objectName: "item_right"
            anchors.verticalCenter: parent.verticalCenter
            x: tile.width + Style.px(0.97)
            width: row.width - x
            PageText {
                objectName: "item_num"
                width: parent.width
                size: row.numberSize
                font.bold: true
                text: row.number
                elide: Text.ElideRight
            }
            PageText {
                objectName: "item_desc"
                width: parent.width
                text: row.caption
                elide: Text.ElideRight
            }
        }
    }

    Heading {
        id: heading
        title: "Dashboard"
    }

    Grid24 {
        id: content
        objectName: "content_row"
        width: screen.width
        y: Math.max(heading.height, screen.height - height)
        columnGap: 24
        rowGap: 24

        Panel {
            objectName: "global_data"
            Grid24.span: 16
            title: "Global Data"

            Grid24 {
                objectName: "data_list"
                width: parent.width
                DataItem {
                    title: "Global Completion Of Workload"
                    tint: "#B37FEB"
                    value: screen.vm.globalWorkload
                }
                DataItem {
                    title: "Global Completion Of Tasks"
                    tint: "#85A5FF"
                    value: screen.vm.globalTasks
                }
                DataItem {
                    title: "Global Work Nodes"
                    tint: "#5CDBD3"
                    value: screen.vm.globalNodes
                }
            }
        }

        Column {
            Grid24.span: 8
            spacing: Style.px(1.94)

            Panel {
                objectName: "total_workload"
                width: parent.width
                height: Style.px(19.84)
                title: "My Total Workload"

                Column {
                    objectName: "data_list"
                    width: parent.width
                    spacing: Style.px(1.13)
                    FigureRow {
                        number: screen.vm.myWorkload
                        caption: "Completed Workloads"
                    }
                    FigureRow {
                        number: screen.vm.myTasks
                        caption: "Tasks Have Been Completed"
                    }
                }
                Item { width: 1; height: Style.px(1.45) }
                LinkRow {
                    text: "Workload Statistics"
                    path: "/Dashboard/WorkloadStatistics"
                }
            }

            Panel {
                id: revenuePanel
                objectName: "revenue_info"
                width: parent.width
                height: Style.px(20.65)
                title: "Revenue Information"
                // Room for the rows: what the panel leaves between its title
                // and the link row. Rows beyond it scroll inside the panel
                // (wheel or drag), so the link row always stays in place.
                readonly property real rowsRoom: height - 2 * inset - titleMetrics.height - Style.px(1.29)
                                                 - Style.px(1.45) - revenueLink.height

                FontMetrics {
                    id: titleMetrics
                    font.family: Style.fontFamily
                    font.bold: true
                    font.pixelSize: Style.px(0.97)
                }

                // Whole rows only: as many as fit, the others scroll into view.
                readonly property real rowSpacing: Style.px(1.13)
                readonly property real rowHeight: Math.max(Style.px(3.23), 2 * Style.px(0.97) * 1.6)
                readonly property int fittingRows: Math.max(1, Math.floor((rowsRoom + rowSpacing) / (rowHeight + rowSpacing)))
                // The row's tile, which alone fades at a cut edge: the figure
                // and the caption beside it stay as drawn.
                readonly property real tileWidth: Style.px(6.61)

                // Only the rows in sight (and a few beyond) are made, so a
                // node listing any number of accounts costs a few rows.
                Item {
                    width: parent.width
                    height: revenueRows.height
                    ListView {
                        id: revenueRows
                        objectName: "data_list"
                        width: parent.width
                        height: count > 0 ? Math.min(count, revenuePanel.fittingRows) * (revenuePanel.rowHeight + spacing) - spacing
                                          : 0
                        contentWidth: width
                        interactive: contentHeight > height
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        spacing: revenuePanel.rowSpacing
                        model: screen.vm.revenueRows
                        // A Tab stop: Up and Down go from account to account
                        // and bring the one reached into sight, whole.
                        activeFocusOnTab: count > 0
                        keyNavigationEnabled: true
                        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
                        delegate: FigureRow {
                            required property string revenue
                            required property string maskedAddress
                            account: maskedAddress
                            focus: ListView.isCurrentItem
                            // Rows scrolled out of the panel are not drawn, nor read.
                            inSight: y + height > ListView.view.contentY + 1 && y < ListView.view.contentY + ListView.view.height - 1
                            width: ListView.view.width
                            tileWidth: Style.px(6.61) // the panel's tileWidth
                            tileHeight: Style.px(3.23)
                            numberSize: Style.px(0.97)
                            number: revenue
                            caption: "Total Revenue Obtained"
                        }
                        // The rows wholly or partly in sight, counted from the top.
                        readonly property int rowsSeen: count > 0
                            ? Math.min(count, Math.ceil((contentY + height - 1) / (revenuePanel.rowHeight + spacing)))
                            : 0
                        readonly property int rowsBelow: count - rowsSeen
                    }
                    // Rows scrolled up out of the panel: the first row's tile
                    // fades in from the panel. Drawn only while the list is scrolled.
                    Rectangle {
                        objectName: "more_rows_above"
                        visible: revenueRows.contentY > 1
                        width: revenuePanel.tileWidth
                        height: revenueRows.spacing
                        gradient: Gradient {
                            GradientStop { position: 0; color: Style.panelColor }
                            GradientStop { position: 1; color: Qt.rgba(Style.panelColor.r, Style.panelColor.g, Style.panelColor.b, 0) }
                        }
                    }
                    // More accounts below the panel's edge: the last row's tile
                    // fades into the panel. Drawn only while there are more.
                    Rectangle {
                        objectName: "more_rows"
                        visible: revenueRows.rowsBelow > 0
                        anchors.bottom: parent.bottom
                        width: revenuePanel.tileWidth
                        height: revenueRows.spacing
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(Style.panelColor.r, Style.panelColor.g, Style.panelColor.b, 0) }
                            GradientStop { position: 1; color: Style.panelColor }
                        }
                        Accessible.role: Accessible.Graphic
                        Accessible.name: revenueRows.rowsBelow === 1 ? "1 more account"
                                                                     : revenueRows.rowsBelow + " more accounts"
                    }
                }
                Item { width: 1; height: revenueRows.count > 0 ? Style.px(1.45) : 0 }
                LinkRow {
                    id: revenueLink
                    text: "Link Task Benefit Record"
                    path: "/Dashboard/TaskBenefitStatistics"
                }
            }
        }
    }
}
