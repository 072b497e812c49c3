import QtQuick
import QtQuick.Controls
import Tavo.Shell
import QtQuick.Layouts

// One tappable row: its text, and at the right a chevron or, while busy, a small progress
// indicator. A disabled row ignores taps.
Button {
    id: root

    property var theme
    property bool busy: false

    flat: true
    implicitHeight: 44
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: RowLayout {
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: root.text
            textFormat: Text.PlainText
            color: root.theme.colors.onSurface
            opacity: root.enabled ? 1 : 0.5
            font.pixelSize: 15
        }

        Label {
            visible: !root.busy
            text: "›"
            color: root.theme.colors.secondaryText
            font.pixelSize: 20
        }

        Spinner {
            visible: root.busy
            running: root.busy
            implicitWidth: 20
            implicitHeight: 20
        }
    }

    background: Rectangle {
        radius: 6
        color: root.hovered && root.enabled ? root.theme.interaction.hoverColor : "transparent"
    }
}
