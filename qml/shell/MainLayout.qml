import QtQuick
import Tavo.Shell

// The navigation shell: the rail layout on wide windows, the drawer layout on narrow ones. The
// branch pages are made once and move between the two, so switching keeps their state.
Rectangle {
    id: root

    property var theme
    property var items: []
    property int currentIndex: 0
    // The page of each branch, by entry index; a branch without one shows a placeholder.
    property var pages: []
    // The title bar's actions, by entry id.
    property var titleActions: ({})
    // The stored theme preference is dark (the theme toggle's pill sits right only then).
    property bool darkSelected: false
    readonly property bool wide: LayoutRules.isDesktopWidth(width)
    readonly property var currentItem: items[currentIndex] ?? ({})

    signal destinationSelected(int index)
    signal themeSelected(string mode)

    color: theme.colors.surface

    BranchPages {
        id: pages
        parent: root.wide ? desktop.contentHost : mobile.contentHost
        anchors.fill: parent
        items: root.items
        pages: root.pages
        theme: root.theme
        currentIndex: root.currentIndex
    }

    DesktopLayout {
        id: desktop
        anchors.fill: parent
        visible: root.wide
        theme: root.theme
        items: root.items
        currentIndex: root.currentIndex
        titleActions: root.titleActions
        darkSelected: root.darkSelected
        onDestinationSelected: index => root.destinationSelected(index)
        onThemeSelected: mode => root.themeSelected(mode)
    }

    MobileLayout {
        id: mobile
        anchors.fill: parent
        visible: !root.wide
        theme: root.theme
        items: root.items
        currentIndex: root.currentIndex
        titleActions: root.titleActions
        onDestinationSelected: index => root.destinationSelected(index)
    }
}
