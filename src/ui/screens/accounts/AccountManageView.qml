import QtQuick
import App.Style
import App.Images
import App.Layout
import App.Accessibility
import App.ScreenBase
import App.Navigation
import App.Kit
import App.Screens.Accounts

// The profit accounts: one tile per account, three to a line, in the node's
// order, then the adding tile. Lines beyond the first extend the page.
ScreenBase {
    id: screen
    objectName: "account_manage"
    height: Math.max(Style.px(47.1), heading.height + grid.height)

    screenName: "AccountManage"
    readonly property AccountManageViewModel vm: viewModel as AccountManageViewModel

    // An amount followed by a space and its smaller unit, on one baseline.
    component Amount: Item {
        id: amount
        property string value
        property string unit
        property real size: Style.px(1.85)
        property bool bold: false
        property real lineFactor: 1.6
        width: parent ? parent.width : 0
        height: size * lineFactor
        // Read as one amount with its unit.
        AccessibleNode {
            anchors.fill: parent
            name: amount.value + " " + amount.unit
            Accessible.name: name
        }
        PageText {
            id: number
            objectName: amount.objectName + "_value"
            size: amount.size
            lineFactor: amount.lineFactor
            font.bold: amount.bold
            text: amount.value
            width: Math.min(implicitWidth, amount.width - unitText.implicitWidth)
            elide: Text.ElideRight
        }
        Text {
            id: unitText
            objectName: amount.objectName + "_unit"
            anchors.left: number.right
            anchors.baseline: number.baseline
            text: " " + amount.unit
            color: Style.text
            font.family: Style.fontFamily
            font.pixelSize: Style.px(0.97)
        }
    }

    component AccountTile: Panel {
        id: tile
        // The tile's place in the grid: the account's position from 0.
        required property int cell
        LazyGrid.cell: cell
        required property string tileTitle
        required property string balance
        required property string total
        required property string claimed
        required property string masked
        required property string detailPath
        title: tileTitle
        Accessible.role: Accessible.Grouping
        Accessible.name: tileTitle

        // Balance card: the gradient picture under the balance and the masked address.
        Item {
            objectName: "account_balance"
            width: parent.width
            height: Style.px(11.61)
            RoundedImage {
                anchors.fill: parent
                radius: Style.px(0.81)
                asset: "accountBg1"
            }
            Column {
                x: Style.px(1.29)
                y: Style.px(1.29)
                width: parent.width - 2 * x
                ReadableText {
                    objectName: "account_balance_title"
                    text: "Account Balance"
                    color: Style.text
                    font.family: Style.fontFamily
                    font.pixelSize: Style.px(0.97)
                    bottomPadding: Style.px(0.97)
                }
                Amount {
                    objectName: "account_balance_number"
                    size: Style.px(1.85)
                    lineFactor: 1.21
                    bold: true
                    value: tile.balance
                    unit: "ZUV"
                }
            }
            ReadableText {
                objectName: "account_num"
                x: Style.px(1.29)
                anchors.bottom: parent.bottom
                anchors.bottomMargin: Style.px(1.85)
                width: parent.width - 2 * x
                text: tile.masked
                color: Style.text
                font.family: Style.fontFamily
                font.pixelSize: Style.px(0.97)
                // Addresses are shown letter for letter: no "0x9" turned into "0×9".
                font.preferShaping: false
                elide: Text.ElideRight
            }
        }

        Column {
            objectName: "account_data"
            width: parent.width
            topPadding: Style.px(2.26)
            Column {
                objectName: "account_data_item"
                width: parent.width
                bottomPadding: Style.px(4.35)
                PageText {
                    objectName: "account_data_title"
                    text: "Total Account Revenue"
                    color: "#b37feb"
                    AccessibleNode {
                        anchors.fill: parent
                        name: "Total Account Revenue"
                        Accessible.name: name
                    }
                }
                Amount {
                    objectName: "account_data_number"
                    value: tile.total
                    unit: "ZVU"
                }
            }
            Column {
                objectName: "account_data_item"
                width: parent.width
                bottomPadding: Style.px(3.87)
                PageText {
                    objectName: "account_data_title"
                    text: "Withdraw"
                    color: "#b37feb"
                    AccessibleNode {
                        anchors.fill: parent
                        name: "Withdraw"
                        Accessible.name: name
                    }
                }
                Amount {
                    objectName: "account_data_number"
                    value: tile.claimed
                    unit: "ZVU"
                }
            }
        }

        Item {
            objectName: "buttons"
            width: parent.width
            height: Style.px(3.23)
            // A link to the account's detail screen with the full address.
            ButtonBase {
                id: detailButton
                objectName: "detail_button"
                width: Style.px(6.13)
                height: parent.height
                text: "Account Details " + tile.tileTitle
                Accessible.role: Accessible.Link
                onClicked: Navigation.open(tile.detailPath)
                background: Rectangle {
                    radius: Style.px(4.03)
                    color: "#7f3ed6"
                }
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        height: Style.px(1.61)
                        width: height
                        source: Assets.url("document")
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                    }
                }
            }
            // Inert: a click does nothing.
            CapsuleButton {
                objectName: "withdraw_button"
                enabled: false
                anchors.right: parent.right
                width: Style.px(15.21)
                height: parent.height
                fontSize: Style.px(1.29)
                text: "Withdraw"
                // Read with the account it belongs to.
                Accessible.name: "Withdraw, " + tile.masked
            }
        }
    }

    Heading {
        id: heading
        title: "ACCOUNTS MANAGEMENT"
    }

    // Only the tiles near the part of the page in sight are made; the grid
    // keeps the height of every line, so the page scrolls as if all were there.
    LazyGrid {
        id: grid
        objectName: "account_grid"
        width: screen.width
        y: Math.max(heading.height, screen.height - height)
        columnGap: 24
        rowGap: 24
        span: 8
        cellHeight: addTile.height
        model: screen.vm.tiles
        trailing: 1

        Repeater {
            model: grid.shown
            delegate: AccountTile {}
        }

        Panel {
            id: addTile
            objectName: "add_account"
            // After the last account.
            LazyGrid.cell: grid.count
            Item {
                width: parent.width
                height: Style.px(42.58) - 2 * Style.px(1.29)
                ButtonBase {
                    objectName: "add_account_link"
                    anchors.centerIn: parent
                    width: implicitContentWidth
                    height: implicitContentHeight
                    text: "Add A Profit Account"
                    Accessible.role: Accessible.Link
                    onClicked: Navigation.open("/AccountManage/AddAccount")
                    // The box stands 6 px out from the icon and the text.
                    topInset: -6
                    bottomInset: -6
                    leftInset: -6
                    rightInset: -6
                    background: Rectangle {
                        color: "transparent"
                        visible: false
                        radius: 10
                    }
                    contentItem: Column {
                        spacing: Style.px(1.61)
                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Style.px(2.26)
                            height: width
                            source: Assets.url("plus_circle")
                            smooth: true
                            mipmap: true
                        }
                        PageText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Add A Profit Account"
                            color: Style.accent
                            font.underline: true
                        }
                    }
                }
            }
        }
    }
}
