import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// One toast: icon and title in the accent colour, the description below; swipe up or down to
// dismiss.
Rectangle {
    id: root

    property var theme
    required property string title
    required property string description
    required property string iconName
    required property color accent

    signal swipedAway()

    width: Math.min(360, content.implicitWidth + 32)
    height: content.implicitHeight + 24
    radius: 8
    color: theme.colors.dialogBackground
    border.color: theme.colors.outlineVariant
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title
    Accessible.description: description

    Column {
        id: content
        x: 16
        y: 12
        width: Math.min(implicitWidth, 328)
        spacing: 4

        Row {
            spacing: 8

            IconImage {
                width: 20
                height: 20
                sourceSize: Qt.size(20, 20)
                source: "qrc:/assets/icons/" + root.iconName + ".svg"
                color: root.accent
            }

            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 300)
                text: root.title
                textFormat: Text.PlainText
                color: root.accent
                font.pixelSize: 14
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        Label {
            visible: root.description !== ""
            width: Math.min(implicitWidth, 328)
            text: root.description
            textFormat: Text.PlainText
            color: root.theme.colors.onSurface
            font.pixelSize: 13
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
    }

    transform: Translate { y: drag.active ? drag.translation.y : 0 }

    DragHandler {
        id: drag
        target: null
        xAxis.enabled: false
        onActiveChanged: {
            if (!active && Math.abs(translation.y) > 24)
                root.swipedAway()
        }
    }
}
