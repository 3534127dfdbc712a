pragma ComponentBehavior: Bound
import QtQuick
import App.Style
import App.Images
import App.Layout
import App.Accessibility
import App.ScreenBase
import App.Kit
import App.Widgets
import App.Screens.Hardware

// Hardware Information: node identity, CPU, memory, disk and GPUs, the GPU
// carousel with three gauges, the CPU tiles and the disk and RAM load. Every
// grid line of this screen spreads its cells to both ends.
ScreenBase {
    id: screen
    objectName: "HardwareInformationView"

    screenName: "HardwareInformation"
    readonly property HardwareInformationViewModel vm: viewModel as HardwareInformationViewModel

    // Texts of the `info` block: white, 1.13vw on lines of 1.77vw.
    component InfoText: ReadableText {
        color: Style.text
        font.family: Style.fontFamily
        font.pixelSize: Style.px(1.13)
        lineHeightMode: Text.FixedHeight
        lineHeight: Style.px(1.77)
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
    // A cell of the `info` grid: its content with 1.29vw of space below.
    component InfoCell: Item {
        property int span: 21
        Grid24.span: span
        default property alias content: holder.data
        height: holder.childrenRect.height + Style.px(1.29)
        Item {
            id: holder
            width: parent.width
            height: childrenRect.height
        }
    }
    component InfoLabel: InfoCell {
        property alias text: label.text
        span: 3
        InfoText { id: label; width: parent.width }
    }
    component InfoValue: InfoCell {
        property alias text: value.text
        // Values (the node ID above all) are shown letter for letter:
        // no "0x9" turned into "0×9" by the font.
        InfoText { id: value; width: parent.width; font.preferShaping: false }
    }
    // A vertical gap inside a panel's column.
    component Gap: Item {
        width: 1
    }
    // One row of the "Disk And Ram" panel: picture, label, figure, and a bar
    // that always stands half full.
    component LoadRow: Column {
        id: loadRow
        property url icon
        property string label
        property string figure
        property color barColor
        width: parent ? parent.width : 0
        Item {
            objectName: "top_con"
            width: parent.width
            height: Math.max(Style.px(1.77), figureText.implicitHeight)
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: Style.px(0.65)
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Style.px(1.77)
                    height: width
                    source: loadRow.icon
                    sourceSize.width: 96
                    sourceSize.height: 96
                    smooth: true
                }
                ReadableText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: loadRow.label
                    color: Style.text
                    font.family: Style.fontFamily
                    font.pixelSize: Style.px(1.13)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Style.px(1.77)
                    verticalAlignment: Text.AlignVCenter
                }
            }
            ReadableText {
                id: figureText
                objectName: "figure"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: loadRow.figure
                color: Style.text
                font.family: Style.fontFamily
                font.pixelSize: Style.px(1.13)
                font.weight: Font.DemiBold
            }
        }
        Gap { height: Style.px(0.65) }
        Rectangle {
            objectName: "progress"
            width: parent.width
            height: 8
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.06)
            // Read as the bar is drawn: half full.
            AccessibleNode {
                anchors.fill: parent
                role: Accessible.ProgressBar
                name: loadRow.label
                hasValue: true
                value: 50
                description: "50%"
                Accessible.name: name
            }
            Rectangle {
                objectName: "progress_fill"
                width: parent.width * 0.5
                height: parent.height
                radius: parent.radius
                color: loadRow.barColor
            }
        }
    }
    // A tile of the "CPU Situation" panel.
    component CpuTile: Item {
        id: cpuCell
        Grid24.span: 6
        property string icon
        property string caption
        property string value
        height: tile.height
        Rectangle {
            id: tile
            objectName: "cpu_sit_item"
            width: Style.px(11.61)
            height: Style.px(8.87)
            radius: Style.px(0.65)
            color: "#722ed1"
            AccessibleNode {
                anchors.fill: parent
                name: cpuCell.caption + " " + cpuCell.value
                Accessible.name: name
            }
            Column {
                anchors.centerIn: parent
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Style.px(2.58)
                    height: width
                    source: Assets.url(cpuCell.icon)
                    sourceSize.width: 64
                    sourceSize.height: 64
                    smooth: true
                }
                Text {
                    objectName: "caption"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: cpuCell.caption
                    color: Style.text
                    font.family: Style.fontFamily
                    font.pixelSize: Style.px(0.97)
                }
                Text {
                    objectName: "value"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: cpuCell.value
                    color: Style.text
                    font.family: Style.fontFamily
                    font.pixelSize: Style.px(1.13)
                    font.bold: true
                }
            }
        }
    }
    Item {
        id: root
        objectName: "hardware_information"
        width: screen.width
        height: Style.px(47.1)

        Heading {
            title: "Hardware Information"
        }

        Grid24 {
            id: grid
            anchors.bottom: parent.bottom
            width: parent.width
            columnGap: 24
            rowGap: 24
            spread: true

            // ---- Identity, CPU, memory, disk and GPU models ----
            Item {
                objectName: "hardware_information_top"
                Grid24.span: 16
                height: infoPanel.height
                Panel {
                    id: infoPanel
                    width: parent.width
                    height: Style.px(25.48)
                    title: "Hardware Information"

                    Grid24 {
                        id: info
                        objectName: "info"
                        width: parent.width
                        spread: true

                        InfoLabel { text: "Node ID" }
                        InfoValue { objectName: "nodeId"; text: screen.vm.nodeId }
                        InfoLabel { text: "CPU" }
                        InfoValue { objectName: "cpuName"; text: screen.vm.cpuName }
                        InfoLabel { text: "RAM" }
                        InfoValue { objectName: "ramSize"; text: screen.vm.ramText }
                        InfoLabel { text: "Hard Disk" }
                        InfoValue { objectName: "diskSize"; text: screen.vm.diskText }
                        InfoLabel { text: "GPU" }
                        // The GPU tags, four to a line. When there are more
                        // lines than the panel's fixed height leaves room for,
                        // the cell keeps one line's height or the room left
                        // (whichever is more) and scrolls inside.
                        InfoCell {
                            id: gpuCell
                            objectName: "gpuCell"
                            span: 20
                            readonly property real lineHeight: Style.px(4.84)
                            readonly property real room: infoPanel.height - infoPanel.inset - info.parent.y
                                                         - gpuCell.y - viewAllCell.height - Style.px(1.29)
                            Flickable {
                                id: gpuScroller
                                objectName: "gpuScroller"
                                width: parent.width
                                height: tagGrid.count > 0
                                        ? Math.min(tagGrid.implicitHeight, Math.max(gpuCell.lineHeight, gpuCell.room))
                                        : 0
                                contentWidth: width
                                contentHeight: tagGrid.implicitHeight
                                clip: true
                                boundsBehavior: Flickable.StopAtBounds
                                // Half a pixel of slack: one line of tags is exactly
                                // as tall as the cell and must not scroll.
                                // Like the page, it draws no scroll bar.
                                interactive: contentHeight > height + 0.5

                                // A long list makes only the tags near the part of the cell in sight.
                                LazyGrid {
                                    id: tagGrid
                                    width: gpuScroller.width
                                    columnGap: 8
                                    rowGap: 8
                                    spread: true
                                    span: 6
                                    makeAllUpTo: 256
                                    cellHeight: gpuCell.lineHeight
                                    model: screen.vm.gpus.models
                                    Repeater {
                                        id: tags
                                        model: tagGrid.shown
                                        delegate: Rectangle {
                                            id: gpuTag
                                            required property int cell
                                            required property string gpuModel
                                            LazyGrid.cell: cell
                                            objectName: "gpu_item"
                                            height: gpuCell.lineHeight
                                            radius: Style.px(0.32)
                                            color: "#169640"
                                            // Named whole, with its place: GPUs of one
                                            // model are told apart.
                                            AccessibleNode {
                                                anchors.fill: parent
                                                name: "GPU " + (gpuTag.cell + 1) + " of " + tagGrid.count + ", "
                                                      + gpuTag.gpuModel
                                                Accessible.name: name
                                            }
                                            // The model's name, centred, whole: a name too long
                                            // for two lines is drawn smaller.
                                            Text {
                                                anchors.centerIn: parent
                                                width: parent.width - 2 * Style.px(0.65)
                                                // (Its own height while it fits, so that a name that
                                                // fits sits where it always did.)
                                                height: Math.min(implicitHeight, parent.height)
                                                text: parent.gpuModel
                                                color: Style.text
                                                font.family: Style.fontFamily
                                                font.pixelSize: Style.px(1.13)
                                                lineHeightMode: Text.FixedHeight
                                                lineHeight: Style.px(1.77)
                                                horizontalAlignment: Text.AlignHCenter
                                                verticalAlignment: Text.AlignVCenter
                                                wrapMode: Text.Wrap
                                                fontSizeMode: Text.Fit
                                                minimumPixelSize: 1
                                            }
                                        }
                                    }
                                }
                            }
                        }
                        InfoCell { span: 3 }
                        InfoCell {
                            id: viewAllCell
                            span: 21
                            LinkRow {
                                objectName: "view_all"
                                height: Style.px(1.77)
                                mark: "lightning"
                                lineHeight: Style.px(1.77)
                                text: "View All GPU Information"
                                path: "/HardwareInformation/AllGPUInformation"
                            }
                        }
                    }
                }
            }

            // ---- Gpu Situation: carousel and three gauges ----
            Item {
                objectName: "hardware_information_top"
                Grid24.span: 8
                height: gpuPanel.height
                Panel {
                    id: gpuPanel
                    objectName: "gpuSit"
                    width: parent.width
                    height: Style.px(25.48)
                    title: "Gpu Situation"

                    GpuCountLine { text: screen.vm.gpuCountText }
                    Gap { height: Style.px(1.61) }
                    GpuCarouselBar {
                        width: parent.width
                        carousel: screen.vm.gpus
                    }
                    Gap { height: Style.px(2.26) }
                    Grid24 {
                        objectName: "pieChart_con"
                        width: parent.width
                        spread: true
                        GaugeCell {
                            replayKey: screen.vm.revision
                            value: screen.vm.gpus.temp
                            color: "#ED944E"
                            unit: "℃"
                            caption1: "GPU"
                            caption2: "TEMPERATURE"
                        }
                        GaugeCell {
                            replayKey: screen.vm.revision
                            value: screen.vm.gpus.usage
                            color: "#00ABAB"
                            unit: "%"
                            caption1: "GPU"
                            caption2: "OCCUPANCY"
                        }
                        GaugeCell {
                            replayKey: screen.vm.revision
                            value: screen.vm.gpus.powerRating
                            color: "#D83639"
                            unit: "W"
                            caption1: "GPU"
                            caption2: "CONSUMPTION"
                        }
                    }
                }
            }

            // ---- CPU Situation ----
            Item {
                objectName: "hardware_information_bottom"
                Grid24.span: 16
                height: cpuPanel.height
                Panel {
                    id: cpuPanel
                    width: parent.width
                    height: Style.px(15.16)
                    title: "CPU Situation"
                    Grid24 {
                        objectName: "cpu_sit"
                        width: parent.width
                        columnGap: 24
                        rowGap: 24
                        spread: true
                        CpuTile { icon: "cpu_icon1"; caption: "Speed"; value: screen.vm.cpuSpeedText }
                        CpuTile { icon: "cpu_icon2"; caption: "Occupancy Rate"; value: screen.vm.cpuUsageText }
                        // Fixed figures: the node reports no CPU consumption or temperature.
                        CpuTile { icon: "battery"; caption: "Consumption"; value: "3.5W" }
                        CpuTile { icon: "cpu_icon4"; caption: "Temperature"; value: "3.5℃" }
                    }
                }
            }

            // ---- Disk And Ram ----
            Item {
                objectName: "hardware_information_bottom"
                Grid24.span: 8
                height: diskPanel.height
                Panel {
                    id: diskPanel
                    width: parent.width
                    height: Style.px(15.16)
                    title: "Disk And Ram"
                    LoadRow {
                        objectName: "disk_con"
                        icon: Assets.url("disk")
                        label: "Disk Occupancy Rate"
                        figure: screen.vm.diskUsageText
                        barColor: "#2F54EB"
                    }
                    Gap { height: Style.px(2.74) }
                    LoadRow {
                        objectName: "diskAndRam"
                        icon: Assets.url("memory")
                        label: "Ram Occupancy Rate"
                        figure: screen.vm.ramUsageText
                        barColor: "#25EFB8"
                    }
                }
            }
        }
    }
}
