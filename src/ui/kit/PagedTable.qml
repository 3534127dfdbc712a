pragma ComponentBehavior: Bound
import QtQuick
import App.Style
import App.Images
import App.Tables
import QtQuick.Templates as T

// A data table in the shared table look: header, striped body, "No data"
// placeholder, and a pager of 10 rows a page with a page-size choice above
// 50 rows. `table` holds the rows; `titles` names the columns in order.
// No cell cuts its text. The columns share the width as a browser shares a
// table's: a column is never narrower than the longest word of its title and
// its cells on the page shown, so words stay whole and a text longer than
// its column wraps between words, and only a word longer than `longWord`
// (an ID, an address) breaks inside. When even the words do not fit, the
// table scrolls sideways inside its own width.
Column {
    id: root
    objectName: "table"
    required property RowTable table
    property var titles: []
    // What the table holds, as a screen reader names it.
    property string accessibleName
    // The widest a word may make its column before it breaks inside.
    property real longWord: 240
    readonly property int cellPadding: 16
    readonly property int fontPx: 16
    readonly property real rowHeight: fontPx * 1.5715 + 2 * cellPadding
    spacing: 16

    ColumnWidths {
        id: columns
        table: root.table
        titles: root.titles
        available: root.width
        padding: root.cellPadding
        longWord: root.longWord
        font.family: Style.fontFamily
        font.pixelSize: root.fontPx
        font.preferShaping: false // as the cells draw it
        headerFont.family: Style.fontFamily
        headerFont.pixelSize: root.fontPx
        headerFont.weight: Font.DemiBold
    }
    function columnX(i) { return columns.edges[i] ?? 0 }
    function columnWidth(i) { return (columns.edges[i + 1] ?? 0) - (columns.edges[i] ?? 0) }

    Item {
        width: root.width
        height: scroller.height
        Flickable {
            id: scroller
            objectName: "table_scroller"
            width: root.width
            height: header.height + body.height
            contentWidth: tableContent.width
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentWidth > width
            clip: interactive
            // One table in the accessibility tree: headers, then cells row by
            // row; the items below only draw it.
            AccessibleTable {
                id: tableContent
                objectName: "table_access"
                width: Math.max(root.width, columns.contentWidth)
                height: header.height + body.height
                table: root.table
                titles: root.titles
                edges: columns.edges
                header: header
                body: body
                emptyText: "No data"
                Accessible.role: Accessible.Table
                Accessible.name: root.accessibleName
                // A Tab stop while it has rows: the arrow keys then move from
                // cell to cell (the ring marks the cell), and a screen reader
                // reads each cell with its row and column.
                activeFocusOnTab: root.table.rowCount > 0
                onCurrentChanged: {
                    const box = currentBox
                    if (!activeFocus || box.width <= 0)
                        return
                    if (box.x < scroller.contentX)
                        scroller.contentX = box.x
                    else if (box.x + box.width > scroller.contentX + scroller.width)
                        scroller.contentX = Math.min(box.x + box.width, scroller.contentWidth) - scroller.width
                }
                // The current cell's box, which only places the ring.
                Item {
                    id: currentCell
                    visible: false
                    x: tableContent.currentBox.x
                    y: tableContent.currentBox.y
                    width: tableContent.currentBox.width
                    height: tableContent.currentBox.height
                }
                FocusRing {
                    box: currentCell
                    shown: tableContent.activeFocus && currentCell.width > 0
                }
                // Header: #393C4A with its two top corners rounded.
                Rectangle {
                    id: header
                    objectName: "table_header"
                    width: parent.width
                    height: Math.max(root.rowHeight, headerCells.tallest + 2 * root.cellPadding)
                    radius: 10
                    color: Style.tableGround
                    Rectangle { width: parent.width; height: parent.radius; anchors.bottom: parent.bottom; color: parent.color }
                    Repeater {
                        id: headerCells
                        readonly property real tallest: {
                            let h = 0
                            for (let i = 0; i < count; ++i)
                                h = Math.max(h, itemAt(i) ? itemAt(i).implicitHeight : 0)
                            return h
                        }
                        model: root.titles
                        delegate: Text {
                            required property string modelData
                            required property int index
                            x: root.columnX(index) + root.cellPadding
                            width: root.columnWidth(index) - 2 * root.cellPadding
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData
                            color: Style.tableHeaderText
                            font.family: Style.fontFamily
                            font.weight: Font.DemiBold
                            font.pixelSize: root.fontPx
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        }
                    }
                }
                Column {
                    id: body
                    objectName: "table_body"
                    anchors.top: header.bottom
                    width: parent.width
                    Repeater {
                        model: root.table
                        delegate: Rectangle {
                            id: row
                            required property var cells
                            required property bool stripe
                            objectName: "table_row"
                            width: body.width
                            height: Math.max(root.rowHeight, rowCells.tallest + 2 * root.cellPadding)
                            color: stripe ? Style.tableStripe : Style.tableGround
                            Repeater {
                                id: rowCells
                                readonly property real tallest: {
                                    let h = 0
                                    for (let i = 0; i < count; ++i)
                                        h = Math.max(h, itemAt(i) ? itemAt(i).implicitHeight : 0)
                                    return h
                                }
                                model: row.cells
                                delegate: Text {
                                    required property string modelData
                                    required property int index
                                    x: root.columnX(index) + root.cellPadding
                                    width: root.columnWidth(index) - 2 * root.cellPadding
                                    anchors.verticalCenter: row.verticalCenter
                                    text: modelData
                                    color: Style.text
                                    font.family: Style.fontFamily
                                    font.pixelSize: root.fontPx
                                    // Cells hold figures and addresses, shown letter
                                    // for letter: no "0x9" turned into "0×9".
                                    font.preferShaping: false
                                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                }
                            }
                        }
                    }
                    Rectangle {
                        objectName: "table_empty"
                        visible: root.table.rowCount === 0
                        width: body.width
                        height: visible ? 120 : 0
                        color: Style.tableEmpty
                        Column {
                            anchors.centerIn: parent
                            spacing: 8
                            Image {
                                anchors.horizontalCenter: parent.horizontalCenter
                                source: Assets.url("empty_tray")
                                width: 64
                                height: 41
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "No data"
                                color: Style.text
                                font.family: Style.fontFamily
                                font.pixelSize: root.fontPx
                            }
                        }
                    }
                }
            }
        }
        // More of the table to a side than the width shows: that edge fades
        // into the page. Drawn only while the table is cut on that side.
        Rectangle {
            objectName: "more_left"
            visible: scroller.contentX > 0.5
            width: 24
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Style.frameColor }
                GradientStop { position: 1; color: Qt.rgba(Style.frameColor.r, Style.frameColor.g, Style.frameColor.b, 0) }
            }
        }
        Rectangle {
            objectName: "more_right"
            visible: scroller.contentX + scroller.width < scroller.contentWidth - 0.5
            anchors.right: parent.right
            width: 24
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(Style.frameColor.r, Style.frameColor.g, Style.frameColor.b, 0) }
                GradientStop { position: 1; color: Style.frameColor }
            }
        }
    }

    // Pager, at the right below the table; absent for an empty table.
    Row {
        objectName: "pager"
        visible: root.table.rowCount > 0
        anchors.right: parent.right
        spacing: 8
        height: 32

        component Arrow: ButtonBase {
            id: arrow
            property bool usable
            property bool forward
            // The ground: the accent while the arrow can be used.
            property color color: usable ? Style.accent : Style.panelColor
            signal activated()
            width: 32
            height: 32
            text: forward ? "Next Page" : "Previous Page"
            pointingHand: usable
            // An arrow at the end of the pages does nothing but keeps the
            // focus, so a keyboard user paging on is not thrown out.
            onClicked: if (usable) activated()
            background: Rectangle {
                radius: 6
                color: arrow.color
            }
            contentItem: Item {
                Text {
                    anchors.centerIn: parent
                    text: arrow.forward ? "›" : "‹"
                    color: Style.text
                    font.pixelSize: 20
                    font.bold: true
                }
            }
        }

        Arrow {
            objectName: "pager_prev"
            usable: root.table.page > 1
            onActivated: root.table.previous()
        }
        Repeater {
            model: root.table.pagerItems
            delegate: ButtonBase {
                id: pageButton
                required property int modelData
                readonly property bool current: modelData === root.table.page
                objectName: "pager_item_" + modelData
                width: Math.max(32, implicitContentWidth + 12)
                height: 32
                // The gap between page numbers is no control.
                enabled: modelData > 0
                pointingHand: modelData > 0
                text: modelData > 0 ? "Page " + modelData : "More Pages"
                Accessible.description: current ? "current page" : ""
                onClicked: if (modelData > 0) root.table.page = modelData
                background: Rectangle {
                    color: "transparent"
                    visible: false
                    radius: 4
                }
                // The button is as wide as its number, whose place follows that
                // width: the width is the number's own, not that of what the
                // number takes up. Naming the number makes the content item
                // made at once rather than deferred, which costs nothing here.
                // qmllint disable deferred-property-id
                contentItem: Item {
                    implicitWidth: pageNumber.implicitWidth
                    Text {
                        id: pageNumber
                        anchors.centerIn: parent
                        text: pageButton.modelData > 0 ? pageButton.modelData : "•••"
                        color: pageButton.current ? Style.accent : Style.text
                        font.family: Style.fontFamily
                        font.pixelSize: 14
                    }
                }
                // qmllint enable deferred-property-id
            }
        }
        Arrow {
            objectName: "pager_next"
            forward: true
            usable: root.table.page < root.table.pageCount
            onActivated: root.table.next()
        }
        // The page-size choice, in the page's look: the table's ground,
        // white text, the accent under the pointer and for the size shown.
        T.ComboBox {
            id: sizeChoice
            objectName: "pager_size"
            visible: root.table.sizeChoice
            width: 110
            height: 32
            model: root.table.pageSizeChoices
            textRole: "text"
            valueRole: "value"
            currentIndex: Math.max(0, indexOfValue(root.table.pageSize))
            onActivated: (i) => root.table.pageSize = valueAt(i)
            Accessible.name: "Page Size " + displayText
            font.family: Style.fontFamily
            font.pixelSize: 14
            leftPadding: 10
            rightPadding: 26
            background: Rectangle {
                radius: 6
                color: Style.tableGround
                border.color: sizeChoice.visualFocus || sizeChoice.hovered ? Style.accent : Style.tableGround
            }
            contentItem: Text {
                text: sizeChoice.displayText
                color: Style.text
                font: sizeChoice.font
                verticalAlignment: Text.AlignVCenter
            }
            indicator: Text {
                x: sizeChoice.width - width - 10
                anchors.verticalCenter: parent.verticalCenter
                text: "▾"
                color: Style.text
                font.pixelSize: 14
            }
            delegate: T.ItemDelegate {
                id: choice
                required property int index
                required property var modelData
                width: sizeChoice.width
                height: 32
                leftPadding: 10
                text: modelData.text
                highlighted: sizeChoice.highlightedIndex === index
                contentItem: Text {
                    text: choice.text
                    color: Style.text
                    font: sizeChoice.font
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    color: choice.highlighted ? Style.accent
                                              : (sizeChoice.currentIndex === choice.index ? Style.tableStripe : Style.tableGround)
                }
            }
            popup: T.Popup {
                y: sizeChoice.height + 4
                width: sizeChoice.width
                implicitHeight: contentItem.implicitHeight
                padding: 0
                contentItem: ListView {
                    clip: true
                    implicitHeight: contentHeight
                    model: sizeChoice.delegateModel
                    currentIndex: sizeChoice.highlightedIndex
                    interactive: false
                }
                background: Rectangle {
                    radius: 6
                    color: Style.tableGround
                }
            }
        }
    }
}
