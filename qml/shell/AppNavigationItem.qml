import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// One navigation entry: icon and label; the selected one sits on a primary-coloured pill.
AbstractButton {
    id: root

    property var theme
    property var item: ({})
    property bool selected: false
    readonly property color foreground: selected ? theme.colors.onPrimary : theme.colors.onSurfaceVariant

    implicitHeight: 56
    topInset: 4
    bottomInset: 4
    topPadding: 4
    bottomPadding: 4
    leftPadding: 16
    rightPadding: 16
    text: item.label ?? ""
    hoverEnabled: true
    Accessible.name: text
    Accessible.role: Accessible.PageTab
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: clicked()

    background: Rectangle {
        radius: 4
        color: root.selected ? root.theme.colors.primary
             : root.pressed ? root.theme.interaction.splashColor
             : root.hovered ? root.theme.interaction.hoverColor : "transparent"
        Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 3
            z: -1
            radius: 4
            visible: root.selected
            color: root.theme.colors.primary
            opacity: 0.25
        }
    }

    contentItem: Row {
        spacing: 12

        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            sourceSize: Qt.size(14, 14)
            source: "qrc:/assets/icons/" + (root.selected ? root.item.selectedIcon : root.item.icon) + ".svg"
            color: root.foreground
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: root.availableWidth - 26
            text: root.text
            textFormat: Text.PlainText
            color: root.foreground
            font.family: root.theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
            Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }
        }
    }
}
