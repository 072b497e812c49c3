import QtQuick
import QtQuick.Controls
import Tavo.Shell
import QtQuick.Controls.impl
import QtQuick.Layouts

// One verification method: icon, "手机" / "邮箱", the masked address, and the send state.
Rectangle {
    id: root

    property var theme
    property string methodType
    property string maskedInfo
    property string label
    property string actionText
    property bool selected: false
    property bool busy: false
    property bool tappable: true
    signal tapped()

    implicitHeight: 56
    radius: 8
    color: area.containsMouse && tappable ? theme.interaction.hoverColor : theme.colors.inputFill
    border.width: selected ? 2 : 0
    border.color: theme.colors.primary
    Accessible.role: Accessible.Button
    Accessible.name: label + " " + maskedInfo + " " + actionText
    Accessible.onPressAction: if (tappable) tapped()

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.tappable
        onClicked: root.tapped()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 12

        IconImage {
            source: "qrc:/assets/icons/" + (root.methodType === "sms" ? "sms" : "email") + ".svg"
            sourceSize: Qt.size(22, 22)
            color: root.theme.colors.primary
        }

        Column {
            Layout.fillWidth: true
            Label {
                text: root.label
                textFormat: Text.PlainText
                color: root.theme.colors.onSurface
            }
            Label {
                text: root.maskedInfo
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: root.theme.colors.secondaryText
            }
        }

        Spinner {
            visible: root.busy
            running: visible
            implicitWidth: 20
            implicitHeight: 20
        }

        Label {
            visible: !root.busy
            text: root.actionText
            textFormat: Text.PlainText
            color: root.tappable ? root.theme.colors.primary : root.theme.colors.secondaryText
        }
    }
}
