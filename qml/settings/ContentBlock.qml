import QtQuick
import QtQuick.Controls

// A titled card of the settings screen.
Rectangle {
    id: root

    property var theme
    property string title
    default property alias content: body.data

    implicitHeight: heading.implicitHeight + 32 + body.implicitHeight + 20
    radius: 12
    color: theme.colors.surface
    border.width: 2
    border.color: theme.colors.outlineVariant

    Label {
        id: heading
        x: 32
        y: 16
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 16
        font.weight: Font.Medium
        color: root.theme.colors.onSurface
    }

    Column {
        id: body
        x: 32
        y: heading.y + heading.implicitHeight + 16 + 2
        width: root.width - 64
    }
}
