import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts

// The quit warning while a VPN connection is up: keep it, hide to the tray, or disconnect and quit.
Dialog {
    id: root

    property var controller
    property var theme
    readonly property bool busy: controller ? controller.disconnecting : false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(380, parent ? parent.width - 48 : 380)
    modal: true
    // Takes the keyboard focus while open; Qt gives it back to the window's focused control after.
    focus: true
    closePolicy: Popup.NoAutoClose
    visible: controller ? controller.open : false
    title: "网络连接中"
    header: null
    onClosed: if (controller && controller.open) controller.dismiss()

    background: Rectangle {
        radius: 20
        color: root.theme.colors.dialogBackground
    }

    ColumnLayout {
        width: parent.width
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 64
            height: 64
            radius: 32
            color: root.theme.colors.errorContainer

            IconImage {
                anchors.centerIn: parent
                width: 32
                height: 32
                sourceSize: Qt.size(32, 32)
                source: "qrc:/assets/icons/warning.svg"
                color: root.theme.colors.error
            }
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "网络连接中"
            font.pixelSize: 18
            font.weight: Font.Medium
            color: root.theme.colors.onSurface
        }

        Label {
            Layout.fillWidth: true
            text: "强制退出将中断当前的网络连接。"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: root.theme.colors.onSurface
        }

        RaisedButton {
            Layout.fillWidth: true
            text: "取消 (保持连接)"
            enabled: !root.busy
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: root.controller.keepConnection()
        }

        OutlinedButton {
            Layout.fillWidth: true
            text: "最小化到托盘"
            theme: root.theme
            enabled: !root.busy
            onClicked: root.controller.minimizeToTray()
        }

        OutlinedButton {
            id: exitButton
            Layout.fillWidth: true
            text: "仍要退出"
            theme: root.theme
            textColor: root.theme.colors.error
            enabled: !root.busy
            showText: !root.busy
            onClicked: root.controller.exitAnyway()

            Spinner {
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: root.busy
                running: visible
                Material.accent: root.theme.colors.error
            }
        }
    }
}
