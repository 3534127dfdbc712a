import QtQuick
import QtQuick.Templates as T
import App.Style
import App.Images
import App.ScreenBase
import App.Navigation

// The page: backdrop, frame with the side menu and the content area in which
// the screen of the current route is shown, its view made from its compiled
// module. A screen is created when its route becomes current and destroyed
// when another route does. A route without a view leaves the content empty
// and logs why, and every other route keeps working.
Item {
    id: page
    objectName: "page"
    // Where the screens' views come from: an object whose
    // `viewDocument(screen)` gives the file of the view of a screen named as
    // the route table names it, empty when it has none. The route table
    // gives each view's file in its compiled module. A view is handed its
    // `services`, `routeId` and `startedAhead` when it is made.
    property var views: Navigation
    // Handed to every screen.
    required property Services services
    // The `:id` of the route whose screen is being created.
    property string screenRouteId
    // While true, the route's screen waits: the frame is shown first and
    // the screen once this turns false.
    property bool holdScreen: false
    // A screen's loading that the program started before the page existed;
    // the screen's view takes it over, and the page drops it, unused, once
    // its first screen is made.
    property HeadStart headStart: null
    onHoldScreenChanged: if (!holdScreen && !content.screen) content.show()
    readonly property Item currentScreen: content.screen
    readonly property real inset: Style.px(1.94)

    Binding { target: Style; property: "vw"; value: page.width / 100 }

    Rectangle {
        anchors.fill: parent
        color: Style.backdrop
        // The frame covers the backdrop except while the page is pulled
        // past its ends, so the picture is only loaded then.
        Loader {
            anchors.fill: parent
            active: scroller.verticalOvershoot !== 0 || scroller.horizontalOvershoot !== 0
            sourceComponent: Image {
                source: Assets.url("backdrop")
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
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
                readonly property Item screen: loader.item as Item
                x: menu.x + menu.width
                y: page.inset
                width: frame.width - page.inset - x
                height: screen ? screen.height : 0

                Loader {
                    id: loader
                    x: page.inset
                    width: content.width - 2 * page.inset
                }

                function show() {
                    if (loader.item) {
                        // A closing screen lets its services go first, so
                        // that replies still on their way reach nobody.
                        loader.item.services = null;
                    }
                    loader.sourceComponent = null;
                    if (page.holdScreen || Navigation.screen.length === 0)
                        return;
                    const view = page.views ? page.views.viewDocument(Navigation.screen) : "";
                    if (view.toString().length === 0) {
                        console.error("screen " + Navigation.screen + " has no view");
                        return;
                    }
                    page.screenRouteId = Navigation.routeId;
                    loader.setSource(view, {
                        services: page.services,
                        routeId: page.screenRouteId,
                        startedAhead: page.headStart ? page.headStart.take(Navigation.screen) : null
                    });
                    if (page.headStart)
                        page.headStart.release();
                }
                Connections {
                    target: Navigation
                    function onCurrentPathChanged() { content.show() }
                }
            }
        }
    }

    // What the keyboard focuses comes into sight: the page scrolls back up
    // to the side menu or the heading when Tab reaches them from below. A
    // click never scrolls (a control clicked is in sight already).
    Connections {
        target: page.Window.window
        // Once the control has learnt how it got the focus.
        function onActiveFocusItemChanged() { focusSight.restart() }
    }
    Timer {
        id: focusSight
        interval: 0
        onTriggered: page.bringFocusIntoSight()
    }
    function bringFocusIntoSight() {
        const item = page.Window.activeFocusItem;
        if (!item || !scroller.contentItem)
            return;
        // Controls tell focus from the keyboard (visualFocus) from a click's.
        const control = item as T.Control;
        if (control && !control.visualFocus)
            return;
        let inScroller = false;
        for (let p = item.parent; p; p = p.parent) {
            if (p === scroller.contentItem) {
                inScroller = true;
                break;
            }
        }
        if (!inScroller)
            return;
        const box = item.mapToItem(scroller.contentItem, 0, 0, item.width, item.height);
        let y = scroller.contentY;
        if (box.y < y)
            y = box.y;
        else if (box.y + box.height > y + scroller.height)
            y = Math.min(box.y, box.y + box.height - scroller.height);
        scroller.contentY = Math.max(0, Math.min(y, scroller.contentHeight - scroller.height));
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
