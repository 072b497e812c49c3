import QtQuick
import QtQuick.Controls

// A button drawn as an outline (secondary actions of dialogs).
Button {
    id: root

    property var theme
    property color textColor: theme.colors.onSurface
    property bool showText: true

    flat: true
    Accessible.name: text
    Accessible.onPressAction: clicked()

    contentItem: Label {
        text: root.text
        textFormat: Text.PlainText
        visible: root.showText
        color: root.textColor
        opacity: root.enabled ? 1 : 0.5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitHeight: 40
        implicitWidth: 88
        radius: 6
        color: root.hovered ? root.theme.interaction.hoverColor : "transparent"
        border.color: root.theme.colors.outlineVariant
        border.width: 1
    }
}
