import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Controls.impl
import Tavo.Shell
import Tavo.Logs

// "清空日志" in the title bar of the logs screen: asks, then clears the activity log.
AbstractButton {
    id: root

    required property MyApp app
    // The narrow layout's title bar is coloured.
    readonly property bool onColouredBar: !LayoutRules.isDesktopWidth(Window.width)
    readonly property color tint: onColouredBar ? "#F7F7F7" : app.theme.colors.primary

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 32
    text: "清空日志"
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    onClicked: action.trigger()

    ClearLogsAction {
        id: action
        activities: root.app.activities
        confirmation: root.app.confirmation
    }

    background: Rectangle {
        radius: 6
        color: root.hovered ? root.app.theme.interaction.hoverColor : "transparent"
    }

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4

            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: root.tint
            }
            IconImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                sourceSize: Qt.size(14, 14)
                source: "qrc:/assets/icons/delete.svg"
                color: root.tint
            }
        }
    }
}
