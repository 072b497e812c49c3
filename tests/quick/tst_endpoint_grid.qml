import QtQuick
import QtTest
import Tavo.Endpoints

// The endpoint grid: cells sized by the screen's grid rule at 1200 and 300 px, and pulling the
// grid down beyond its top refreshing the list (a short pull does not).
TestCase {
    id: test

    name: "EndpointGrid"
    width: 1200
    height: 700
    visible: true
    when: windowShown

    readonly property var theme: ({
        dark: false,
        colors: { primary: "#5c7cff", surface: "#ffffff", onSurface: "#212121", onSurfaceVariant: "#45464f",
                  secondaryText: "#8a8e9b" },
        accessEndpointCard: {
            selectedBackgroundColor: "#f2f3ff", shadowColor: "#e5e9f0", accentColor: "#00cc33", unlitOpacity: 0.2,
            level1Color: "#ff3333", level2Color: "#ffaa00", level3Color: "#ffaa00", level4Color: "#00cc33",
            level5Color: "#00cc33", level0Color: "#8a8e9b", hoverColor: "#0a000000", borderColor: "#dedfe5"
        }
    })

    // The screen's state holder with the real grid rule.
    AccessEndpointsPageModel {
        id: rules
    }

    QtObject {
        id: page
        property ListModel cards: ListModel {
            ListElement { endpointId: "a"; title: "A"; siteName: "s"; location: "l"; latency: 20; level: 5; selected: false }
            ListElement { endpointId: "b"; title: "B"; siteName: "s"; location: "l"; latency: -1; level: 0; selected: false }
            ListElement { endpointId: "c"; title: "C"; siteName: "s"; location: "l"; latency: 300; level: 2; selected: false }
        }
        property bool refreshing: false
        property int refreshes: 0
        function gridLayout(width) { return rules.gridLayout(width) }
        function refresh() { ++refreshes }
        function tapEndpoint(id) {}
    }

    Component {
        id: gridComponent
        EndpointGrid {
            theme: test.theme
            pageModel: page
            active: true
        }
    }

    function test_cells_follow_the_width_data() {
        return [
            { tag: "1200 px: three columns", width: 1200, columns: 3, cardHeight: (1200 - 32 - 48) / 3 / 3 },
            { tag: "300 px: one column", width: 300, columns: 1, cardHeight: (300 - 48) / 3 },
        ]
    }

    function test_cells_follow_the_width(data) {
        const grid = createTemporaryObject(gridComponent, test, { width: data.width, height: 600 })
        compare(grid.count, 3)
        fuzzyCompare(grid.cellHeight, data.cardHeight + 16, 0.001)
        compare(Math.floor((grid.width - grid.leftMargin) / grid.cellWidth), data.columns)
        const card = grid.itemAtIndex(0)
        fuzzyCompare(card.height, data.cardHeight, 0.001)
        fuzzyCompare(card.width, card.height * 3, 0.001)
    }

    function pull(grid, distance) {
        const x = grid.width / 2
        let y = 40
        mousePress(grid, x, y)
        for (let i = 0; i < 20; ++i) {
            y += distance / 20
            mouseMove(grid, x, y, 10)
        }
        mouseRelease(grid, x, y)
        tryCompare(grid, "moving", false, 3000)
    }

    function test_pulling_down_refreshes() {
        const grid = createTemporaryObject(gridComponent, test, { width: 1200, height: 600 })
        page.refreshes = 0
        pull(grid, 40)
        compare(page.refreshes, 0, "a short pull")
        pull(grid, 400)
        compare(page.refreshes, 1, "a pull beyond the top")
    }
}
