pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import App.Style
import App.Images
import App.Layout
import App.ScreenBase
import App.Kit

// Adding a profit account: a form for the address and a guide to wallet apps.
// Both are placeholders: nothing here sends a request or keeps anything, and
// only the check boxes respond (by their own marks).
ScreenBase {
    id: screen
    objectName: "table_con"

    component GuideText: ReadableText {
        color: Style.text
        font.family: Style.openSans
        font.weight: Font.Normal
        font.pixelSize: Style.px(1.13)
        lineHeightMode: Text.FixedHeight
        lineHeight: Style.px(1.77)
    }

    // A wallet: its box over the app icon, the name below.
    component CheckItem: Item {
        id: item
        property string name
        readonly property alias checked: box.checked
        objectName: "check_item"
        width: Math.max(logo.width, nameText.implicitWidth)
        height: logo.height + Style.px(0.65) + nameText.height
        Image {
            id: logo
            anchors.horizontalCenter: parent.horizontalCenter
            width: Style.px(3.87)
            height: width
            source: Assets.url("checkLogo")
            smooth: true
            mipmap: true
        }
        GuideText {
            id: nameText
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: logo.bottom
            anchors.topMargin: Style.px(0.65)
            text: item.name
            horizontalAlignment: Text.AlignHCenter
        }
        CheckBox {
            id: box
            objectName: "check_box"
            anchors.right: parent.right
            y: Style.px(2.58)
            width: Style.px(1.61)
            height: Style.px(1.61)
            padding: 0
            spacing: 0
            Accessible.name: item.name
            indicator: Rectangle {
                width: box.width
                height: box.height
                radius: Style.px(0.2)
                // The ring stands 3 px out from the box.
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: Style.px(0.2) + 3
                    color: "transparent"
                    FocusRing {
                        shown: box.visualFocus
                    }
                }
                color: box.checked ? Style.accent : Style.text
                border.color: box.checked ? Style.accent : "#d9d9d9"
                border.width: 1
                Text {
                    anchors.centerIn: parent
                    visible: box.checked
                    text: "✓"
                    color: Style.text
                    font.pixelSize: parent.height * 0.8
                    font.bold: true
                }
            }
            contentItem: Item {}
        }
        // The icon and name are the box's label: a click on them ticks it too.
        MouseArea {
            anchors.fill: parent
            z: -1
            cursorShape: Qt.PointingHandCursor
            onClicked: box.toggle()
        }
    }

    SubScreenHeader {
        id: heading
        width: screen.width
        title: "Add A Profit Accounts"
        subTitle: ""
        backPath: "/AccountManage"
    }

    Grid24 {
        y: heading.height
        width: screen.width
        columnGap: 24

        Panel {
            id: addressPanel
            objectName: "addressIpt"
            Grid24.span: 8
            // Upper group at the top, the buttons at the bottom.
            Item {
                width: parent.width
                height: addressPanel.height - 2 * addressPanel.inset
                Column {
                    width: parent.width
                    ReadableText {
                        objectName: "item_content_title"
                        text: "FILL IN ACCOUNT ADDRESS"
                        color: Style.panelTitle
                        font.family: Style.fontFamily
                        font.bold: true
                        font.pixelSize: Style.px(0.97)
                        bottomPadding: Style.px(1.29)
                    }
                    TextArea {
                        id: addressField
                        objectName: "address_input"
                        width: parent.width
                        height: 4 * Style.px(0.97) * 1.5715 + 2 * padding
                        padding: Style.px(0.65)
                        wrapMode: TextEdit.WrapAnywhere
                        placeholderText: "Paste The Blockchain Address Here"
                        placeholderTextColor: "#a0a3b1"
                        color: Style.text
                        font.family: Style.fontFamily
                        font.pixelSize: Style.px(0.97)
                        Accessible.name: "Account Address"
                        // An address holds no tab: Tab and Shift+Tab move on.
                        Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        background: Rectangle {
                            color: "#525874"
                            radius: Style.px(0.32)
                            border.width: 1
                            border.color: addressField.hovered || addressField.activeFocus ? Style.text : "#525874"
                        }
                    }
                    Item { width: 1; height: Style.px(1.29) }
                    Rectangle {
                        objectName: "tipText"
                        width: parent.width
                        height: tip.implicitHeight + 2 * Style.px(0.65)
                        radius: Style.px(0.32)
                        color: "#722ed1"
                        ReadableText {
                            id: tip
                            x: Style.px(0.65)
                            y: Style.px(0.65)
                            width: parent.width - 2 * x
                            wrapMode: Text.Wrap
                            text: "Please ensure that the pasted address is the same as the address in the wallet to protect your income"
                            color: Style.text
                            font.family: Style.fontFamily
                            font.weight: Font.Normal
                            font.pixelSize: Style.px(0.97)
                            lineHeightMode: Text.FixedHeight
                            lineHeight: Style.px(1.45)
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }
                Grid24 {
                    objectName: "btn_con"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    columnGap: 24
                    // Both inert: a click does nothing.
                    CapsuleButton {
                        objectName: "cancel"
                        Grid24.span: 8
                        enabled: false
                        height: Style.px(3.23)
                        fontSize: Style.px(1.61)
                        color: "#ed944e"
                        text: "Cancel"
                    }
                    CapsuleButton {
                        objectName: "done"
                        Grid24.span: 16
                        enabled: false
                        height: Style.px(3.23)
                        fontSize: Style.px(1.61)
                        color: "#484950"
                        text: "Done"
                    }
                }
            }
        }

        Panel {
            objectName: "withdrawToWallet"
            Grid24.span: 16
            color: "transparent"
            title: "How to add a Profit Accounts"

            GuideText {
                objectName: "desc"
                width: parent.width
                wrapMode: Text.Wrap
                color: "#b37feb"
                horizontalAlignment: Text.AlignLeft
                text: "Please select the wallet app you own or want to download and use, follow the instructions in the video to find your \"account address\", paste it into the left input box, and start using it."
            }
            Item { width: 1; height: Style.px(1.94) }
            Row {
                objectName: "checks"
                spacing: Style.px(2.26)
                CheckItem { name: "Mixero" }
                CheckItem { name: "Unijoin" }
                CheckItem { name: "Wasabi" }
                CheckItem { name: "Bitmix" }
            }
            Item { width: 1; height: Style.px(1.94) }
            Grid24 {
                objectName: "qrCode_con"
                width: parent.width
                columnGap: 24

                Rectangle {
                    objectName: "qrCode"
                    Grid24.span: 8
                    height: Style.px(21.77)
                    radius: Style.px(0.65)
                    color: "#393c4a"
                    // Three lines spread from top to bottom.
                    Column {
                        id: qrLines
                        x: Style.px(1.29)
                        y: Style.px(1.29)
                        width: parent.width - 2 * x
                        spacing: Math.max(0, (parent.height - 2 * y - nameLine.height - 2 * Style.px(7.42)) / 2)
                        Row {
                            id: nameLine
                            objectName: "name"
                            spacing: Style.px(0.65)
                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                width: Style.px(1.61)
                                height: width
                                source: Assets.url("checkLogo")
                                smooth: true
                                mipmap: true
                            }
                            GuideText { text: "Mixero" }
                        }
                        Repeater {
                            model: ["Android", "IOS s"]
                            delegate: Row {
                                id: qrItem
                                required property string modelData
                                objectName: "qrItem"
                                spacing: Style.px(0.65)
                                // A placeholder for the code picture.
                                Rectangle {
                                    objectName: "qrImg"
                                    width: Style.px(7.42)
                                    height: width
                                    color: "#ffffff"
                                }
                                GuideText {
                                    anchors.bottom: parent.bottom
                                    text: qrItem.modelData
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    objectName: "videoCon"
                    Grid24.span: 16
                    height: Style.px(21.77)
                    radius: Style.px(0.65)
                    color: "#393c4a"
                    border.width: Style.px(0.16)
                    border.color: "#393c4a"
                }
            }
        }
    }
}
