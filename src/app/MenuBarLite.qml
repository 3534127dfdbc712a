import QtQuick

// The window's standard menu bar, drawn in the window: menus open on click
// and list their commands with their shortcuts. Plain Qt Quick items, so the
// window does not pull in a control style before its first frame.
Rectangle {
    id: bar
    objectName: "menuBar"
    // [{ title, items: [{ text, shortcut, run } | { separator: true }] }]
    property var menus: []
    property int openIndex: -1
    readonly property Item overlay: parent
    height: 24
    color: "#f0f0f0"

    Row {
        height: parent.height
        Repeater {
            id: titles
            model: bar.menus
            delegate: Rectangle {
                id: title
                required property var modelData
                required property int index
                width: label.implicitWidth + 14
                height: bar.height
                color: bar.openIndex === index ? "#d0d8f8" : "transparent"
                Accessible.role: Accessible.MenuItem
                Accessible.name: modelData.title
                Accessible.onPressAction: bar.openIndex = index
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: title.modelData.title
                    font.pixelSize: 13
                    color: "#202020"
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: bar.openIndex = bar.openIndex === title.index ? -1 : title.index
                    onEntered: if (bar.openIndex >= 0) bar.openIndex = title.index
                }
            }
        }
    }

    // The open menu, over everything; a click anywhere else closes it.
    Loader {
        id: popupLoader
        parent: bar.overlay
        anchors.fill: parent
        z: 1000
        active: bar.openIndex >= 0
        sourceComponent: Item {
            MouseArea {
                anchors.fill: parent
                onPressed: bar.openIndex = -1
            }
            Rectangle {
                id: popup
                readonly property var menu: bar.menus[bar.openIndex]
                // Under its title.
                x: titles.itemAt(bar.openIndex)?.x ?? 0
                y: bar.height
                width: Math.max(200, column.implicitWidth)
                height: column.implicitHeight + 8
                color: "#ffffff"
                border.color: "#c8c8c8"
                Column {
                    id: column
                    y: 4
                    width: parent.width
                    Repeater {
                        model: popup.menu ? popup.menu.items : []
                        delegate: Item {
                            id: entry
                            required property var modelData
                            width: column.width
                            height: modelData.separator ? 9 : 26
                            implicitWidth: entryText.implicitWidth + shortcutText.implicitWidth + 48
                            Accessible.role: Accessible.MenuItem
                            Accessible.name: modelData.text || ""
                            Rectangle {
                                visible: !!entry.modelData.separator
                                anchors.centerIn: parent
                                width: parent.width - 12
                                height: 1
                                color: "#dddddd"
                            }
                            Rectangle {
                                visible: !entry.modelData.separator
                                anchors.fill: parent
                                color: hover.containsMouse ? "#2f54eb" : "transparent"
                                Text {
                                    id: entryText
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: entry.modelData.text || ""
                                    font.pixelSize: 13
                                    color: hover.containsMouse ? "#ffffff" : "#202020"
                                }
                                Text {
                                    id: shortcutText
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: entry.modelData.shortcut || ""
                                    font.pixelSize: 12
                                    color: hover.containsMouse ? "#ffffff" : "#707070"
                                }
                                MouseArea {
                                    id: hover
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: {
                                        bar.openIndex = -1
                                        entry.modelData.run()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
