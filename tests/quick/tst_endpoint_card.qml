import QtQuick
import QtTest
import Tavo.Endpoints

// An endpoint card as drawn: the bars lit for its level in the level's colour, the rest unlit in
// the same colour, the selected card's border and its accent bar growing to 40 px.
TestCase {
    id: test

    name: "AccessEndpointCard"
    width: 500
    height: 200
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

    Component {
        id: cardComponent
        AccessEndpointCard {
            width: 400
            height: 124
            theme: test.theme
        }
    }

    // The five bars of the card's signal indicator, shortest first.
    function bars(card) {
        const indicator = findChild(card, "signalBars")
        verify(indicator !== null)
        let result = []
        for (let i = 0; i < indicator.children.length; ++i) {
            if (indicator.children[i].width === 3)
                result.push(indicator.children[i])
        }
        return result
    }

    function test_bars_by_level_data() {
        return [
            { tag: "no measurement", level: 0, colour: "#8a8e9b" },
            { tag: "1 bar", level: 1, colour: "#ff3333" },
            { tag: "2 bars", level: 2, colour: "#ffaa00" },
            { tag: "4 bars", level: 4, colour: "#00cc33" },
            { tag: "5 bars", level: 5, colour: "#00cc33" },
        ]
    }

    function test_bars_by_level(data) {
        const card = createTemporaryObject(cardComponent, test,
                                           { endpoint: { title: "测试网关", level: data.level, selected: false } })
        const lit = bars(card)
        compare(lit.length, 5)
        for (let i = 0; i < 5; ++i) {
            compare(lit[i].height, 5 + 3 * i, "bar heights 5 to 17")
            verify(Qt.colorEqual(lit[i].color, data.colour), "bar " + i + " in the level's colour")
            compare(lit[i].opacity, i < data.level ? 1 : 0.2, "bar " + i + (i < data.level ? " lit" : " unlit"))
        }
    }

    function test_selection_draws_the_border_and_grows_the_accent() {
        const card = createTemporaryObject(cardComponent, test,
                                           { endpoint: { title: "测试网关", level: 5, selected: false } })
        compare(card.Accessible.checked, false)
        card.endpoint = { title: "测试网关", level: 5, selected: true }
        compare(card.Accessible.checked, true)
        const accent = findChild(card, "accent")
        const face = findChild(card, "face")
        verify(accent !== null && face !== null)
        tryCompare(accent, "height", 40, 2000)
        verify(Qt.colorEqual(face.border.color, "#5c7cff"), "primary border")
        verify(Qt.colorEqual(face.color, "#f2f3ff"), "the theme's selected background")

        card.endpoint = { title: "测试网关", level: 5, selected: false }
        tryCompare(accent, "height", 0, 2000)
        verify(Qt.colorEqual(face.border.color, "#dedfe5"), "the theme's border when unselected")
    }
}
