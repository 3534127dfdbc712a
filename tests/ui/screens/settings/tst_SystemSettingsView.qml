import QtQuick
import QtTest
import App.Style
import App.Screens.Settings

// The System Settings view: each field shows its own service's origin from
// the file, "Done" saves each field to its own service, "Reset" shows the
// build-time preset again.
Item {
    id: stage
    width: 1280
    height: 800

    Component { id: settingsView; SystemSettingsView { width: stage.width; services: testServices; routeId: "" } }

    TestCase {
        name: "SystemSettingsView"
        when: windowShown

        function initTestCase() { Style.vw = stage.width / 100 }

        function find(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        // As the owner does it: the field focused, its text selected and
        // the new one typed over it.
        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            for (const c of text)
                keyClick(c)
        }

        function test_fieldsAndButtons() {
            const view = createTemporaryObject(settingsView, stage)
            const node = find(view, "nodeUrl")
            const data = find(view, "dataUrl")
            verify(node && data)
            tryCompare(node, "text", "http://127.0.0.1:7001")
            tryCompare(data, "text", "http://127.0.0.1:7002")

            typeInto(node, "http://127.0.0.1:7101")
            typeInto(data, "http://127.0.0.1:7102")
            compare(node.text, "http://127.0.0.1:7101")
            mouseClick(find(view, "doneButton"))
            tryVerify(() => envFile.target("local_api") === "http://127.0.0.1:7101")
            compare(envFile.target("console_api"), "http://127.0.0.1:7102")

            // Opened again, each field shows what was saved for its service.
            const again = createTemporaryObject(settingsView, stage)
            tryCompare(find(again, "nodeUrl"), "text", "http://127.0.0.1:7101")
            tryCompare(find(again, "dataUrl"), "text", "http://127.0.0.1:7102")

            // Reset: the file goes and the fields show the build-time preset.
            mouseClick(find(again, "reset"))
            tryCompare(find(again, "nodeUrl"), "text", "http://192.168.1.102:9091")
            compare(find(again, "dataUrl").text, "http://127.0.0.1:8087")
            tryVerify(() => envFile.target("local_api") === "")
        }
    }
}
