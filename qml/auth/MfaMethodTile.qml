import QtQuick
import QtQuick.Controls
import Tavo.Shell
import QtQuick.Controls.impl
import QtQuick.Layouts

// One verification method: icon, "手机" / "邮箱", the masked address, and the send state.
AbstractButton {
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
    hoverEnabled: true
    // A tile that cannot be chosen now is no tab stop.
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.name: label + " " + maskedInfo + " " + actionText
    Accessible.onPressAction: if (tappable) tapped()
    onClicked: if (tappable) tapped()

    background: Rectangle {
        radius: 8
        color: root.hovered && root.tappable ? root.theme.interaction.hoverColor : root.theme.colors.inputFill
        border.width: root.selected ? 2 : 0
        border.color: root.theme.colors.primary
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
