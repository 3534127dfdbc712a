import QtQuick
import App.Frame
import QtQuick.Controls

// A data table in the shared table look: header, striped body, "No data"
// placeholder, and a pager of 10 rows a page with a page-size choice above
// 50 rows. `table` holds the rows; `titles` names the columns in order.
Column {
    id: root
    objectName: "table"
    required property RowTable table
    property var titles: []
    property var weights: []
    readonly property int cellPadding: 16
    readonly property int fontPx: 16
    readonly property real rowHeight: fontPx * 1.5715 + 2 * cellPadding
    spacing: 16

    function columnX(i) {
        let total = 0, before = 0
        for (let c = 0; c < titles.length; ++c) {
            const w = weights.length > c ? weights[c] : 1
            if (c < i) before += w
            total += w
        }
        return total > 0 ? width * before / total : 0
    }
    function columnWidth(i) { return columnX(i + 1) - columnX(i) }

    Item {
        width: root.width
        height: header.height + body.height
        // Header: #393C4A with its two top corners rounded.
        Rectangle {
            id: header
            objectName: "table_header"
            width: parent.width
            height: root.rowHeight
            radius: 10
            color: Style.tableGround
            Rectangle { width: parent.width; height: parent.radius; anchors.bottom: parent.bottom; color: parent.color }
            Repeater {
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
                    elide: Text.ElideRight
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
                    required property var cells
                    required property bool stripe
                    width: body.width
                    height: root.rowHeight
                    color: stripe ? Style.tableStripe : Style.tableGround
                    Repeater {
                        model: cells
                        delegate: Text {
                            required property string modelData
                            required property int index
                            x: root.columnX(index) + root.cellPadding
                            width: root.columnWidth(index) - 2 * root.cellPadding
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData
                            color: Style.text
                            font.family: Style.fontFamily
                            font.pixelSize: root.fontPx
                            // Cells hold figures and addresses, shown letter
                            // for letter: no "0x9" turned into "0×9".
                            font.preferShaping: false
                            elide: Text.ElideRight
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

    // Pager, at the right below the table; absent for an empty table.
    Row {
        objectName: "pager"
        visible: root.table.rowCount > 0
        anchors.right: parent.right
        spacing: 8
        height: 32

        component Arrow: Rectangle {
            id: arrow
            property bool usable
            property bool forward
            signal activated()
            width: 32
            height: 32
            radius: 6
            color: usable ? Style.accent : Style.panelColor
            Accessible.role: Accessible.Button
            Accessible.name: forward ? "Next Page" : "Previous Page"
            Text {
                anchors.centerIn: parent
                text: arrow.forward ? "›" : "‹"
                color: Style.text
                font.pixelSize: 20
                font.bold: true
            }
            MouseArea {
                anchors.fill: parent
                enabled: arrow.usable
                cursorShape: arrow.usable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: arrow.activated()
            }
        }

        Arrow {
            objectName: "pager_prev"
            usable: root.table.page > 1
            onActivated: root.table.previous()
        }
        Repeater {
            model: root.table.pagerItems
            delegate: Rectangle {
                required property int modelData
                readonly property bool current: modelData === root.table.page
                objectName: "pager_item_" + modelData
                width: Math.max(32, label.implicitWidth + 12)
                height: 32
                color: "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData > 0 ? "Page " + modelData : "More Pages"
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: modelData > 0 ? modelData : "•••"
                    color: parent.current ? Style.accent : Style.text
                    font.family: Style.fontFamily
                    font.pixelSize: 14
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: modelData > 0
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.table.page = modelData
                }
            }
        }
        Arrow {
            objectName: "pager_next"
            forward: true
            usable: root.table.page < root.table.pageCount
            onActivated: root.table.next()
        }
        ComboBox {
            objectName: "pager_size"
            visible: root.table.sizeChoice
            width: 110
            height: 32
            model: [10, 20, 50, 100]
            displayText: currentValue + " / page"
            currentIndex: Math.max(0, model.indexOf(root.table.pageSize))
            onActivated: (i) => root.table.pageSize = model[i]
            Accessible.name: "Page Size"
        }
    }
}
