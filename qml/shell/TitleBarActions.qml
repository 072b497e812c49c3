import QtQuick

// The per-page actions of the title bar: the refresh button on the endpoints page and the clear
// button on the logs page. Both pages fill their slot here when they are built.
Row {
    id: root

    property string itemId
    property var theme
    readonly property bool hasActions: itemId === "access-endpoints" || itemId === "log"

    spacing: 8

    Item {
        objectName: "refreshEndpointsSlot"
        visible: root.itemId === "access-endpoints"
    }

    Item {
        objectName: "clearLogsSlot"
        visible: root.itemId === "log"
    }
}
