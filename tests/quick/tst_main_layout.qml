import QtQuick
import QtTest
import Tavo.Shell

// The navigation shell's geometry: rail at 768 px and wider, drawer below, the branch pages made
// once and carried between the two layouts.
TestCase {
    id: test

    name: "MainLayout"
    width: 1000
    height: 700
    visible: true
    when: windowShown

    readonly property var theme: ({
        dark: false,
        fontFamily: "sans-serif",
        colors: {
            primary: "#5c7cff", onPrimary: "white", surface: "white", onSurface: "#212121",
            onSurfaceVariant: "#45464f", surfaceContainer: "#f4f5f8", scaffoldBackground: "white",
            divider: "#dedfe5", outlineVariant: "#dedfe5", mobileAppBar: "#5b7cff",
            mobilePageBackground: "#f4f5f8", dialogBackground: "white", error: "#f8555f"
        },
        interaction: { hoverColor: "#0a000000", splashColor: "#335c7cff" }
    })
    readonly property var items: [
        { id: "access-endpoints", label: "网络", icon: "globe", selectedIcon: "globe", route: "/access-endpoint",
          useSurfaceBackground: true, hasContentPadding: false },
        { id: "log", label: "日志", icon: "document_outline", selectedIcon: "document_filled", route: "/log",
          useSurfaceBackground: true, hasContentPadding: true },
        { id: "account", label: "账户", icon: "person_outline", selectedIcon: "person_filled", route: "/account",
          useSurfaceBackground: false, hasContentPadding: true },
        { id: "settings", label: "设置", icon: "gear_outline", selectedIcon: "gear_filled", route: "/settings",
          useSurfaceBackground: false, hasContentPadding: true }
    ]

    Component {
        id: layoutComponent
        MainLayout {
            theme: test.theme
            items: test.items
        }
    }

    function findChild(item, predicate) {
        if (!item)
            return null
        if (predicate(item))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findChild(item.children[i], predicate)
            if (found)
                return found
        }
        return null
    }

    function test_desktop_from_768_pixels() {
        compare(LayoutRules.isDesktopWidth(767), false)
        compare(LayoutRules.isDesktopWidth(768), true)
        compare(LayoutRules.isDesktopWidth(1200), true)
    }

    function test_resizing_across_768_moves_the_same_branch_pages_between_the_layouts() {
        const layout = createTemporaryObject(layoutComponent, test, { width: 800, height: 600, currentIndex: 2 })
        verify(layout.wide)
        const pages = findChild(layout, item => item.hasOwnProperty("items") && item.hasOwnProperty("count")
                                              && item.count !== undefined)
        verify(pages !== null)
        const desktopHost = pages.parent
        layout.width = 767
        verify(!layout.wide)
        verify(pages.parent !== desktopHost, "the pages moved to the drawer layout")
        compare(pages.currentIndex, 2, "the branch shown stays")
        layout.width = 900
        compare(pages.parent, desktopHost)
        compare(pages.currentIndex, 2)
    }

    function test_branches_are_made_once_and_kept() {
        const layout = createTemporaryObject(layoutComponent, test, { width: 900, height: 600, currentIndex: 0 })
        const pages = findChild(layout, item => item.hasOwnProperty("count") && item.hasOwnProperty("items"))
        const first = pages.children[0].item
        verify(first !== null)
        compare(pages.children[3].item, null, "a branch not visited yet is not made")
        layout.currentIndex = 3
        verify(pages.children[3].item !== null)
        layout.currentIndex = 0
        compare(pages.children[0].item, first, "the first branch kept its page")
    }

    function test_choosing_an_entry_reports_its_index() {
        const layout = createTemporaryObject(layoutComponent, test, { width: 900, height: 600, currentIndex: 0 })
        const spy = createTemporaryObject(spyComponent, test, { target: layout, signalName: "destinationSelected" })
        const entry = findChild(layout, item => item.text === "日志" && item.hasOwnProperty("selected"))
        verify(entry !== null)
        mouseClick(entry)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], 1)
    }

    function test_the_desktop_page_area_is_inset_by_16_below_its_title_bar() {
        const layout = createTemporaryObject(layoutComponent, test, { width: 1000, height: 600, currentIndex: 1 })
        const pages = findChild(layout, item => item.hasOwnProperty("count") && item.hasOwnProperty("items"))
        const area = pages.parent.parent
        const titleBar = findChild(layout, item => item.hasOwnProperty("titleColor"))
        const top = area.mapToItem(layout, 0, 0).y
        compare(top, titleBar.mapToItem(layout, 0, titleBar.height).y + 16)
        compare(area.mapToItem(layout, 0, 0).x, titleBar.mapToItem(layout, -16, 0).x + 16)
        compare(layout.height - top - area.height, 16)
    }

    // The pill behind the selected segment: right only for a stored dark preference, so a dark
    // system theme followed by "跟随系统" keeps it on the left.
    function test_the_theme_toggles_pill_follows_the_stored_preference_not_the_brightness() {
        const data = [
            { tag: "light", dark: false, darkSelected: false, right: false },
            { tag: "system, dark desktop", dark: true, darkSelected: false, right: false },
            { tag: "dark", dark: true, darkSelected: true, right: true },
        ]
        for (const row of data) {
            const theme = Object.assign({}, test.theme, { dark: row.dark })
            const layout = createTemporaryObject(layoutComponent, test,
                                                 { width: 1000, height: 600, theme: theme, darkSelected: row.darkSelected })
            const toggle = findChild(layout, item => item.hasOwnProperty("darkSelected") && item.width === 80)
            const pill = toggle.children[0]
            tryCompare(pill, "x", row.right ? toggle.width - pill.width - 3 : 3, 2000, row.tag)
            const dark = findChild(toggle, item => item.text === "深色")
            compare(dark.Accessible.checked, row.right, row.tag)
        }
    }

    Component {
        id: raisedButtonComponent
        RaisedButton {}
    }

    function test_a_raised_button_is_at_least_120_by_48() {
        const small = createTemporaryObject(raisedButtonComponent, test, { text: "是" })
        verify(small.width >= 120, "width " + small.width)
        verify(small.height >= 48, "height " + small.height)
        verify(small.highlighted)
        const wide = createTemporaryObject(raisedButtonComponent, test, { text: "一段很长很长很长很长很长的按钮文字" })
        verify(wide.width > 120, "a longer text widens it: " + wide.width)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
