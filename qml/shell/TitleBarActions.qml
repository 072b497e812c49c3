import QtQuick

// The per-page actions of the title bar (the refresh button on the endpoints page, the clear
// button on the logs page): each page module gives its component in `actions`, by entry id.
Loader {
    id: root

    property string itemId
    property var theme
    property var actions: ({})
    readonly property bool hasActions: sourceComponent !== null

    sourceComponent: root.actions[root.itemId] ?? null
}
