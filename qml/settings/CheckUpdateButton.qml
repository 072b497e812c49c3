import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// The version tile: "当前版本 V…", a red dot while an update is known, and an arrow.
AbstractButton {
    id: root

    property var theme
    property string version
    property bool hasUpdate

    implicitWidth: row.implicitWidth + 12
    implicitHeight: 32
    text: "当前版本 V" + version
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: hasUpdate ? "有新版本" : ""
    Accessible.onPressAction: clicked()

    background: Rectangle {
        radius: 6
        color: root.hovered ? root.theme.interaction.hoverColor : "transparent"
    }

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6

            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                textFormat: Text.PlainText
                color: root.theme.colors.onSurface
            }

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: "#F8555F"
                opacity: root.hasUpdate ? 1 : 0
                scale: root.hasUpdate ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 300 } }
                Behavior on scale { NumberAnimation { duration: 300 } }
            }

            IconImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                sourceSize: Qt.size(18, 18)
                source: "qrc:/assets/icons/chevron_right.svg"
                color: root.theme.colors.onSurfaceVariant
            }
        }
    }
}
