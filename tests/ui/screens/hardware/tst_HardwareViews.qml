import QtQuick
import QtTest
import App.Style
import App.Navigation
import App.Screens.Hardware

// What the hardware views bind: the info texts, the GPU tags spread over
// their lines, the pill, the carousel driving the gauges, the CPU tiles, the
// half-full bars, the link row and the GPU table.
Item {
    id: stage
    width: 1280
    height: 800

    Component { id: hardware; HardwareInformationView { width: stage.width; services: testServices; routeId: "" } }
    Component { id: allGpus; AllGPUInformationView { width: stage.width; services: testServices; routeId: "" } }

    TestCase {
        name: "HardwareViews"
        when: windowShown

        function initTestCase() { Style.vw = stage.width / 100 }

        function texts(item) {
            let out = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.visible === false)
                    continue
                if (child instanceof Text)
                    out.push(child.text)
                out = out.concat(texts(child))
            }
            return out
        }
        function findAll(item, name) {
            let out = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name)
                    out.push(child)
                out = out.concat(findAll(child, name))
            }
            return out
        }
        function open(component, gpuCount) {
            simControl.setGpuCount(gpuCount)
            const view = createTemporaryObject(component, stage)
            verify(view)
            tryCompare(view.viewModel, "loading", false, 10000)
            waitForRendering(view)
            return view
        }

        // Every picture of the view comes from the program's image provider.
        function test_picturesArrive() {
            const view = open(hardware, 2)
            let pictures = []
            const collect = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child instanceof Image && String(child.source).startsWith("image://assets/"))
                        pictures.push(child)
                    collect(child)
                }
            }
            collect(view)
            verify(pictures.length > 0)
            for (const picture of pictures)
                tryVerify(() => picture.status === Image.Ready, 5000, String(picture.source))
        }

        function test_infoTexts() {
            const view = open(hardware, 2)
            compare(findChild(view, "nodeId").text, "0x52908400098527886E0F7030069857D2E4169EE7")
            compare(findChild(view, "cpuName").text, "x86-64 16-Core Processor")
            compare(findChild(view, "ramSize").text, "16 GB")
            compare(findChild(view, "diskSize").text, "466G")
            compare(texts(findChild(view, "gpus")), ["2 GPUs"])
        }

        function test_gpuTagsSpreadOverLines_data() {
            return [
                { tag: "two tags at both ends", count: 2 },
                { tag: "five tags: four, then one at the left", count: 5 }
            ]
        }
        function test_gpuTagsSpreadOverLines(data) {
            const view = open(hardware, data.count)
            const cell = findChild(view, "gpuCell")
            const tags = findAll(view, "gpu_item")
            compare(tags.length, data.count)
            compare(tags[0].x, 0)
            compare(texts(tags[0]), ["GPU 0"])
            if (data.count === 2) {
                compare(tags[1].y, tags[0].y)
                fuzzyCompare(tags[1].x + tags[1].width, cell.width, 0.5)
            } else {
                for (let i = 1; i < 4; ++i)
                    compare(tags[i].y, tags[0].y)
                fuzzyCompare(tags[3].x + tags[3].width, cell.width, 0.5)
                compare(tags[4].x, 0)
                verify(tags[4].y > tags[0].y)
            }
        }

        // A long list makes the tags in sight only; scrolled to its end the
        // cell shows the last one.
        function test_longGpuListMakesTheTagsInSight() {
            const view = open(hardware, 2000)
            const scroller = findChild(view, "gpuScroller")
            verify(findAll(view, "gpu_item").length < 40)
            scroller.contentY = scroller.contentHeight - scroller.height
            waitForRendering(view)
            const tags = findAll(view, "gpu_item")
            verify(tags.length < 40)
            const last = tags.filter(t => texts(t)[0] === "GPU 1999")
            compare(last.length, 1)
            const box = last[0].mapToItem(scroller, 0, 0, last[0].width, last[0].height)
            verify(box.y >= -0.5 && box.y + box.height <= scroller.height + 0.5)
            fuzzyCompare(box.x + box.width, scroller.width, 0.5)
        }

        // A list of a usual size is all there, also the tags scrolled out
        // of the cell, so a screen reader finds every one.
        function test_usualGpuListHasEveryTag() {
            const view = open(hardware, 40)
            const scroller = findChild(view, "gpuScroller")
            verify(scroller.contentHeight > 2 * scroller.height)
            const tags = findAll(view, "gpu_item")
            compare(tags.length, 40)
            compare(texts(tags[39]), ["GPU 39"])
        }

        function test_carouselDrivesGauges() {
            const view = open(hardware, 3)
            const gauges = findAll(view, "pieChart")
            compare(gauges.length, 3)
            compare(gauges[0].value, 50)
            compare(gauges[2].value, 100)
            compare(findChild(view, "carouselModel").text, "GPU 0")
            view.viewModel.gpus.next()
            compare(findChild(view, "carouselModel").text, "GPU 1")
            compare(gauges[0].value, 51)
            compare(gauges[1].value, 10)
            compare(gauges[2].value, 101)
        }

        function test_cpuTilesAndBars() {
            const view = open(hardware, 1)
            const tiles = findAll(view, "cpu_sit_item")
            compare(tiles.length, 4)
            compare(texts(tiles[0]), ["Speed", "3.60GHz"])
            compare(texts(tiles[1]), ["Occupancy Rate", "41.5%"])
            compare(texts(tiles[2]), ["Consumption", "3.5W"])
            compare(texts(tiles[3]), ["Temperature", "3.5℃"])
            const figures = findAll(view, "figure")
            compare(figures.map(t => t.text), ["90%", "60%"])
            const bars = findAll(view, "progress")
            const fills = findAll(view, "progress_fill")
            compare(bars.length, 2)
            for (let i = 0; i < 2; ++i)
                fuzzyCompare(fills[i].width, bars[i].width / 2, 0.01)
            compare(fills[0].color, Qt.color("#2F54EB"))
            compare(fills[1].color, Qt.color("#25EFB8"))
        }

        function test_viewAllOpensTheGpuTable() {
            Navigation.open("/HardwareInformation")
            const view = open(hardware, 1)
            mouseClick(findChild(view, "view_all"))
            compare(Navigation.currentPath, "/HardwareInformation/AllGPUInformation")
        }

        function test_allGpuTable() {
            const view = open(allGpus, 12)
            compare(texts(findChild(view, "table_header")), ["GPU", "GPU RAM", ""])
            compare(texts(findChild(view, "table_body")).slice(0, 3), ["GPU 0", "8G", "Working"])
            const heading = findChild(view, "bream_title")
            verify(heading.text.startsWith("HARDWARE INFORMATION / "))
            mouseClick(findChild(view, "backButton"))
            compare(Navigation.currentPath, "/HardwareInformation")
        }
    }
}
