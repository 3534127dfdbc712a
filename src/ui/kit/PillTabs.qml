pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import App.Style

// Tabs in a pill: full width, 3.23vw tall, round ends, one cell per label,
// each #4a4947 with its label centred in the page's default size. The tab
// at `activeIndex` shows the accent; the middle one of three is 98% of its
// cell wide, so thin slits of the panel show between the tabs. A click, Space
// or Return on a tab emits `activated` with its index; the highlight does not
// follow it.
Item {
    id: tabs
    property var labels: []
    property int activeIndex: 0
    // What a screen reader says before a tab's label.
    property string accessiblePrefix
    signal activated(int index)
    width: parent ? parent.width : 0
    height: Style.px(3.23)

    Rectangle {
        anchors.fill: parent
        radius: Style.px(4.03)
        clip: true
        color: "transparent"
        // For a screen reader: one tab list, whose highlighted tab is the
        // selected one.
        Accessible.role: Accessible.PageTabList
        Accessible.name: tabs.accessiblePrefix.trim()
        Repeater {
            model: tabs.labels
            // A tab as a button of the kit is (Tab, Space, Return, the focus
            // ring), described as a tab: its press action clicks it.
            delegate: T.TabButton {
                id: tab
                required property int index
                required property string modelData
                readonly property real cell: parent.width / tabs.labels.length
                readonly property bool middle: tabs.labels.length === 3 && index === 1
                readonly property color ground: index === tabs.activeIndex ? Style.accent : "#4a4947"
                objectName: "tab" + (index + 1)
                text: modelData
                // On whole pixels, so that each slit beside the middle tab (1% of
                // its cell) stays at least one pixel wide at any window width.
                readonly property int slit: middle ? Math.max(1, Math.round(cell * 0.01)) : 0
                readonly property real leftEdge: Math.round(index * cell)
                x: leftEdge + slit
                width: Math.round((index + 1) * cell) - leftEdge - 2 * slit
                height: parent.height
                Accessible.name: tabs.accessiblePrefix + modelData
                Accessible.selected: index === tabs.activeIndex
                Accessible.onPressAction: tab.clicked()
                checkable: false
                focusPolicy: Qt.StrongFocus
                padding: 0
                onClicked: tabs.activated(index)
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        tab.clicked()
                    }
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                // The ring is square, on the whole cell that the label
                // fills, where the ground rounds the pill's ends.
                FocusRing {
                    box: tab.contentItem
                    shown: tab.visualFocus
                }

                background: Rectangle {
                    color: tab.ground
                    // The outer tabs round the pill's ends; a square patch
                    // keeps their inner side straight.
                    radius: tab.middle ? 0 : height / 2
                    Rectangle {
                        visible: !tab.middle
                        width: parent.width / 2
                        height: parent.height
                        x: tab.index === 0 ? parent.width / 2 : 0
                        color: parent.color
                    }
                }
                contentItem: Item {
                    Text {
                        anchors.centerIn: parent
                        text: tab.text
                        color: Style.text
                        font.family: Style.fontFamily
                        font.pixelSize: Style.defaultPx
                    }
                }
            }
        }
    }
}
