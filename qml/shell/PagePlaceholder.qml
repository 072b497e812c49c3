import QtQuick
import QtQuick.Controls

// A screen that is not built yet: its title, centred.
Rectangle {
    id: root

    property var theme
    property string title

    color: theme.colors.surfaceContainer

    Label {
        anchors.centerIn: parent
        text: root.title
        textFormat: Text.PlainText
        color: root.theme.colors.onSurface
        font.pixelSize: 18
    }
}
