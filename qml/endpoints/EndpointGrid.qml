import QtQuick
import QtQuick.Controls
import Tavo.Shell

// The endpoint cards in as many columns as fit. Pulling the grid down beyond its top refreshes
// the list, with a spinner until the refresh has finished.
GridView {
    id: root

    property var theme
    // The screen's AccessEndpointsPageModel.
    property var pageModel
    property real bottomClearance: 0
    property bool active: false
    readonly property var layout: pageModel.gridLayout(width)
    readonly property real pullDistance: 64

    leftMargin: 24
    topMargin: 24
    bottomMargin: bottomClearance + 24
    cellWidth: layout.cardWidth + layout.spacing
    cellHeight: layout.cardHeight + layout.spacing
    boundsBehavior: Flickable.DragOverBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    // A latency measured or another card selected changes those cards' rows only: the cards
    // update in place, so their selection animates.
    model: pageModel.cards
    delegate: AccessEndpointCard {
        required property var model
        width: root.layout.cardWidth
        height: root.layout.cardHeight
        theme: root.theme
        endpoint: model
        onTapped: root.pageModel.tapEndpoint(model.endpointId)
    }

    onDragEnded: if (verticalOvershoot <= -pullDistance) root.pageModel.refresh()

    Spinner {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        width: 32
        height: 32
        visible: root.pageModel.refreshing
        running: visible && root.active
    }
}
