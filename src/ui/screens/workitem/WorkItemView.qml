import QtQuick
import App.Style
import App.Images
import App.Layout
import App.ScreenBase
import App.Kit
import App.Widgets
import App.Screens.WorkItem

// The Work Item screen: running state, GPU situation, profit account, version.
ScreenBase {
    id: screen
    objectName: "work_item"
    height: Style.px(47.1)

    screenName: "WorkItem"
    readonly property WorkItemViewModel vm: viewModel as WorkItemViewModel

    // Panels of this screen: #343332, inset 1.61vw upright and 1.45vw across,
    // a bold grey title 0.81vw above the content.
    component Panel: Rectangle {
        id: panel
        property string title
        property alias titleRight: rightSlot.data
        default property alias content: body.data
        height: Style.px(42.58)
        color: Style.panelColor
        radius: Style.px(0.81)
        Item {
            id: titleLine
            objectName: "item_title"
            x: Style.px(1.45)
            y: Style.px(1.61)
            width: panel.width - 2 * x
            height: titleText.implicitHeight
            visible: panel.title.length > 0
            ReadableText {
                id: titleText
                text: panel.title
                color: Style.panelTitle
                font.family: Style.fontFamily
                font.bold: true
                font.pixelSize: Style.px(0.97)
            }
            Item {
                id: rightSlot
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: childrenRect.width
                height: childrenRect.height
            }
        }
        Column {
            id: body
            x: Style.px(1.45)
            y: titleLine.visible ? titleLine.y + titleLine.height + Style.px(0.81) : Style.px(1.61)
            width: panel.width - 2 * x
        }
    }

    component InfoRow: Item {
        id: row
        property string label
        property string value
        property color valueColor: Style.text
        width: parent ? parent.width : 0
        height: Math.max(icon.height, valueText.implicitHeight)
        Rectangle {
            id: icon
            width: Style.px(1.77)
            height: width
            radius: Style.px(0.4)
            color: "#ffffff"
            anchors.verticalCenter: parent.verticalCenter
        }
        ReadableText {
            x: icon.width + Style.px(0.65)
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            color: Style.text
            font.family: Style.fontFamily
            font.bold: true
            font.pixelSize: Style.px(0.97)
        }
        ReadableText {
            id: valueText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            x: row.label.length ? 0 : icon.width + Style.px(0.65)
            text: row.value
            color: row.valueColor
            font.family: Style.fontFamily
            font.bold: true
            font.pixelSize: Style.px(0.97)
        }
    }

    Heading {
        id: heading
        title: "WORK ITEM"
    }

    Grid24 {
        objectName: "work_item_content"
        y: screen.height - height
        width: screen.width
        columnGap: 24
        rowGap: 24

        // Left column: running state.
        Panel {
            Grid24.span: 8
            objectName: "runningState"
            title: "Running State"
            ReadableText {
                objectName: "item_data"
                text: screen.vm.rateLine
                color: Style.text
                font.family: Style.fontFamily
                font.pixelSize: Style.px(2.1)
            }
            Rectangle {
                objectName: "chart"
                width: parent.width
                height: Style.px(12.9)
                color: "#33ffffff"
            }
            Item { width: 1; height: Style.px(1.94) }
            Column {
                width: parent.width
                spacing: Style.px(1.61)
                InfoRow { objectName: "info_running_time"; label: "Running Time "; value: screen.vm.runningTime }
                InfoRow { objectName: "info_completed_tasks"; label: "Completed Tasks"; value: screen.vm.completedTasks }
                InfoRow { objectName: "info_network_lag"; label: "Network Lag "; value: screen.vm.networkLag; valueColor: "#ca8042" }
                Item {
                    objectName: "info_location"
                    width: parent.width
                    height: locationIcon.height
                    Rectangle {
                        id: locationIcon
                        width: Style.px(1.77)
                        height: width
                        radius: Style.px(0.4)
                        color: "#ffffff"
                    }
                    ReadableText {
                        x: locationIcon.width + Style.px(0.65)
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.vm.location
                        color: Style.text
                        font.family: Style.fontFamily
                        font.bold: true
                        font.pixelSize: Style.px(0.97)
                    }
                }
            }
            Item { width: 1; height: Style.px(4.03) }
            PillButton {
                button.objectName: "startStopButton"
                text: screen.vm.startStopText
                onClicked: screen.vm.startOrStop()
            }
        }

        // Middle column: GPU situation.
        Panel {
            Grid24.span: 8
            objectName: "gpuSit"
            title: "Gpu Situation"
            titleRight: Rectangle {
                objectName: "tipIcon"
                width: Style.px(1.29)
                height: width
                radius: width / 2
                color: "#ffffff"
            }
            GpuCountLine { text: screen.vm.gpuCountText }
            Item { width: 1; height: Style.px(1.61) }
            GpuCarouselBar {
                width: parent.width
                carousel: screen.vm.gpus
            }
            Item { width: 1; height: Style.px(2.26) }
            Grid24 {
                objectName: "pieChart_con"
                width: parent.width
                GaugeCell { replayKey: screen.vm.revision; value: screen.vm.gpus.temp; color: "#ED944E"; unit: "℃"; caption1: "GPU"; caption2: "TEMPERATURE" }
                GaugeCell { replayKey: screen.vm.revision; value: screen.vm.gpus.usage; color: "#00ABAB"; unit: "%"; caption1: "GPU"; caption2: "OCCUPANCY" }
                GaugeCell { replayKey: screen.vm.revision; value: screen.vm.gpus.powerRating; color: "#D83639"; unit: "W"; caption1: "GPU"; caption2: "CONSUMPTION" }
                GaugeCell { replayKey: screen.vm.revision; value: screen.vm.cpuUsage; color: "#D83639"; unit: "%"; caption1: "CPU"; caption2: "OCCUPANCY" }
                GaugeCell { replayKey: screen.vm.revision; value: screen.vm.ramUsage; color: "#ED944E"; unit: "%"; caption1: "RAM"; caption2: "OCCUPANCY" }
                GaugeCell { replayKey: screen.vm.revision; value: screen.vm.diskUsage; color: "#00ABAB"; unit: "%"; caption1: "HARD DISK"; caption2: "CONSUMPTION"; accessibleLabel: "Hard disk consumption" }
            }
            Item { width: 1; height: Style.px(4.03) }
            PillTabs {
                objectName: "modeTabs"
                labels: ["1", "2", "3"]
                // Tab "1" stays highlighted whatever is clicked.
                activeIndex: 0
                accessiblePrefix: "Work Mode "
                onActivated: (index) => screen.vm.switchMode(index + 1)
            }
        }

        // Right column: profit account and version.
        Column {
            Grid24.span: 8
            spacing: Style.px(1.94)
            Panel {
                objectName: "accounts"
                width: parent.width
                height: Style.px(20.65)
                title: "Current Profit Accounts"
                Item {
                    objectName: "account_balance"
                    width: parent.width
                    height: Style.px(11.61)
                    RoundedImage {
                        anchors.fill: parent
                        asset: "accountBg1"
                        radius: Style.px(0.81)
                    }
                    Column {
                        x: Style.px(1.29)
                        y: Style.px(1.29)
                        ReadableText {
                            objectName: "account_balance_title"
                            text: "Account Balance"
                            color: Style.text
                            font.family: Style.fontFamily
                            font.pixelSize: Style.px(0.97)
                            bottomPadding: Style.px(0.97)
                        }
                        Row {
                            objectName: "account_balance_number"
                            readonly property string text: amount.text + unit.text
                            // Read with its unit, as one amount.
                            ReadableText {
                                id: amount
                                readAs: text + unit.text
                                text: screen.vm.rewardTotal
                                color: Style.text
                                font.family: Style.fontFamily
                                font.bold: true
                                font.pixelSize: Style.px(1.85)
                            }
                            Text {
                                id: unit
                                anchors.baseline: amount.baseline
                                text: " ZUV"
                                color: Style.text
                                font.family: Style.fontFamily
                                font.pixelSize: Style.px(0.97)
                            }
                        }
                    }
                    ReadableText {
                        objectName: "account_num"
                        x: Style.px(1.29)
                        y: parent.height - Style.px(1.85) - height
                        text: screen.vm.maskedAddress
                        color: Style.text
                        font.family: Style.fontFamily
                        font.pixelSize: Style.px(0.97)
                        // Addresses are shown letter for letter: no "0x9" turned into "0×9".
                        font.preferShaping: false
                    }
                }
                Item { width: 1; height: Style.px(1.45) }
                Row {
                    objectName: "switch_account"
                    spacing: Style.px(0.81)
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Style.px(1.29)
                        height: width
                        radius: width / 2
                        color: Style.accent
                    }
                    // Only the text responds, and the cursor stays as it is.
                    TextButton {
                        objectName: "switchAccounts"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Switch Accounts"
                        pointingHand: false
                        onClicked: screen.vm.switchBenefit()
                    }
                }
            }
            Rectangle {
                objectName: "version"
                width: parent.width
                height: Style.px(20)
                color: Style.panelColor
                radius: Style.px(0.81)
                Image {
                    x: Style.px(1.45)
                    y: Style.px(1.61)
                    width: Style.px(7.26)
                    height: Style.px(2.42)
                    source: Assets.url("logo-white")
                    // Decoded at about the size shown, not at 1438 x 500.
                    sourceSize.width: Math.ceil(width * 2)
                    sourceSize.height: Math.ceil(height * 2)
                    asynchronous: true
                    smooth: true
                }
                Column {
                    objectName: "version_info"
                    x: Style.px(1.45)
                    y: parent.height - Style.px(1.61) - height
                    spacing: Style.px(0.81)
                    ReadableText {
                        objectName: "versionText"
                        text: screen.vm.versionLine
                        color: Style.text
                        font.family: Style.fontFamily
                        font.pixelSize: Style.px(0.97)
                    }
                    ReadableText {
                        text: "Release Date 2024.05.09"
                        color: Style.text
                        font.family: Style.fontFamily
                        font.pixelSize: Style.px(0.97)
                        bottomPadding: Style.px(0.81)
                    }
                }
            }
        }
    }
}
