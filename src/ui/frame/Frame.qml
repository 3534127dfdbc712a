import QtQuick

// The page: backdrop, frame with the side menu and the content area in which
// the screen of the current route is shown. `screens` maps a screen name to
// its Component; a screen is created when its route becomes current and
// destroyed when another route does.
Item {
    id: page
    objectName: "page"
    property var screens: ({})
    readonly property Item currentScreen: content.screen
    readonly property real inset: Style.px(1.94)

    Binding { target: Style; property: "vw"; value: page.width / 100 }

    Rectangle {
        anchors.fill: parent
        color: Style.backdrop
        Image {
            anchors.fill: parent
            source: Assets.url("backdrop")
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
    }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: frame.height
        clip: true

        Rectangle {
            id: frame
            objectName: "frame"
            width: page.width
            height: Math.max(page.height, page.inset + Math.max(menu.height, content.height))
            color: Style.frameColor

            SideMenu {
                id: menu
                x: page.inset
                y: page.inset
            }
            Item {
                id: content
                objectName: "content"
                property Item screen: null
                x: menu.x + menu.width
                y: page.inset
                width: frame.width - page.inset - x
                height: screen ? screen.height : 0

                function show() {
                    if (screen)
                        screen.destroy();
                    screen = null;
                    const component = page.screens[Navigation.screen];
                    if (!component)
                        return;
                    screen = component.createObject(content, {
                        x: Qt.binding(() => page.inset),
                        width: Qt.binding(() => content.width - 2 * page.inset),
                        routeId: Navigation.routeId
                    });
                }
                Connections {
                    target: Navigation
                    function onCurrentPathChanged() { content.show() }
                }
            }
        }
    }

    // Opens a path as a link would (used by tools and tests).
    function openPath(path) { Navigation.open(path) }

    Component.onCompleted: {
        if (Navigation.currentPath.length === 0)
            Navigation.open("/");
        else
            content.show();
    }
}
