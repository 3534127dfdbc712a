import QtQuick
import QtTest
import App.Style
import App.Navigation
import App.Screens.Accounts

// The adding screen is a placeholder: only the check boxes respond, by their
// own marks, and nothing is sent.
Item {
    id: host
    width: 1280
    height: 800

    TestCase {
        id: testCase
        name: "AddAccountView"
        when: windowShown

        Component {
            id: viewComponent
            AddAccountView { width: 1070; services: testServices; routeId: "" }
        }

        function itemsNamed(root, name) {
            let found = []
            for (let i = 0; i < root.children.length; ++i) {
                const child = root.children[i]
                if (child.objectName === name)
                    found.push(child)
                found = found.concat(itemsNamed(child, name))
            }
            return found
        }

        function init() {
            Style.vw = 12.8
            TestSim.reset()
            // A path that shows no screen: a link followed shows as a change.
            Navigation.open("/Start")
        }

        function test_onlyTheBoxesRespond() {
            const view = createTemporaryObject(viewComponent, host)
            tryVerify(() => itemsNamed(view, "check_item")[3].x > 0)
            const boxes = itemsNamed(view, "check_box")
            compare(boxes.length, 4)
            compare(boxes.map(b => b.Accessible.name), ["Mixero", "Unijoin", "Wasabi", "Bitmix"])
            mouseClick(boxes[2])
            compare(boxes.map(b => b.checked), [false, false, true, false])
            // The icon and name are the box's label.
            const items = itemsNamed(view, "check_item")
            mouseClick(items[0], items[0].width / 2, 4)
            compare(boxes.map(b => b.checked), [true, false, true, false])
            mouseClick(findChild(view, "cancel"))
            mouseClick(findChild(view, "done"))
            compare(boxes.map(b => b.checked), [true, false, true, false])
            compare(Navigation.currentPath, "/Start")
            // The heading's "Back" is the one link.
            mouseClick(findChild(view, "backButton"))
            compare(Navigation.currentPath, "/AccountManage")
            compare(TestSim.totalRequests(), 0)
        }
    }
}
