import QtQuick
import QtQuick.Controls

// One access endpoint: its picture, name, site and location, and the signal bars of its latency.
// The selected card has the primary border, the theme's background and an accent bar that grows
// on its left edge.
AbstractButton {
    id: root

    property var theme
    // endpointId, title, siteName, location, latency, level, selected
    property var endpoint: ({})
    readonly property bool selected: endpoint.selected === true
    readonly property var cardTheme: theme.accessEndpointCard

    signal tapped()

    // The focus ring's shape.
    readonly property real radius: 10

    Accessible.role: Accessible.Button
    Accessible.name: endpoint.title ?? ""
    Accessible.description: (endpoint.siteName ?? "") + " " + (endpoint.location ?? "")
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: tapped()
    onClicked: tapped()

    // The shadow: the card's outline offset downwards.
    Rectangle {
        anchors.fill: card
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: card.radius
        color: root.cardTheme.shadowColor
    }

    Rectangle {
        id: card
        objectName: "face"
        anchors.fill: parent
        radius: 10
        color: root.selected ? root.cardTheme.selectedBackgroundColor : root.theme.colors.surface
        border.width: 1
        border.color: root.selected ? root.theme.colors.primary : root.cardTheme.borderColor
        clip: true

        Rectangle {
            color: hover.hovered && !root.selected ? root.cardTheme.hoverColor : "transparent"
            anchors.fill: parent
            radius: parent.radius
        }

        Rectangle {
            id: accent
            objectName: "accent"
            x: 0
            anchors.verticalCenter: parent.verticalCenter
            width: 3
            radius: 1.5
            height: root.selected ? 40 : 0
            color: root.theme.colors.primary
            Behavior on height { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
        }

        Image {
            id: picture
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 68
            height: 68
            sourceSize: Qt.size(136, 136)
            source: "qrc:/assets/images/network_site.png"
        }

        Column {
            anchors.left: picture.right
            anchors.leftMargin: 14
            anchors.right: bars.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Label {
                width: parent.width
                text: root.endpoint.title ?? ""
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.colors.onSurface
            }
            Label {
                width: parent.width
                text: root.endpoint.siteName ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.colors.onSurfaceVariant
            }
            Label {
                width: parent.width
                text: root.endpoint.location ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.colors.secondaryText
            }
        }

        SignalBars {
            id: bars
            objectName: "signalBars"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 14
            level: root.endpoint.level ?? 0
            cardTheme: root.cardTheme
        }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
}
