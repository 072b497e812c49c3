import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A label followed by a value that takes the remaining width.
RowLayout {
    id: root

    property var theme
    property string label
    property string value

    spacing: 4

    Label {
        text: root.label
        textFormat: Text.PlainText
        color: root.theme.colors.secondaryText
        font.pixelSize: 14
    }

    Label {
        Layout.fillWidth: true
        text: root.value
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: root.theme.colors.onSurface
        font.pixelSize: 14
    }
}
