import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One trusted device: its picture, name with the "本机" badge or a delete button, the model and
// system, and when and where it was last seen.
RowLayout {
    id: root

    property var theme
    property var row

    signal removeRequested()

    spacing: 12

    Image {
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        Layout.alignment: Qt.AlignTop
        source: "qrc:/" + root.row.image
        sourceSize: Qt.size(80, 80)
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: root.row.displayName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.theme.colors.onSurface
                font.pixelSize: 15
            }

            Rectangle {
                visible: root.row.isCurrent
                implicitWidth: badge.implicitWidth + 12
                implicitHeight: badge.implicitHeight + 4
                radius: 4
                color: "transparent"
                border.color: root.theme.colors.primary

                Label {
                    id: badge
                    anchors.centerIn: parent
                    text: "本机"
                    color: root.theme.colors.primary
                    font.pixelSize: 12
                }
            }

            ToolButton {
                visible: !root.row.isCurrent
                implicitWidth: 32
                implicitHeight: 32
                icon.source: "qrc:/assets/icons/delete.svg"
                icon.color: root.theme.colors.secondaryText
                icon.width: 18
                icon.height: 18
                Accessible.name: "删除"
                Accessible.description: root.row.displayName
                Accessible.onPressAction: clicked()
                onClicked: root.removeRequested()
            }
        }

        Label {
            Layout.fillWidth: true
            text: root.row.description
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.theme.colors.secondaryText
            font.pixelSize: 13
        }

        Label {
            Layout.fillWidth: true
            text: root.row.lastSeen
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.theme.colors.secondaryText
            font.pixelSize: 13
        }
    }
}
