import QtQuick
import QtQuick.Controls
import Tavo.Shell
import QtQuick.Layouts
import Tavo.Account

// The trusted devices "登录终端": a progress indicator, the failure with "重试", "暂无授信设备",
// or one row per device.
Rectangle {
    id: root

    property var theme
    property var app

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: theme.colors.surface
    border.color: theme.colors.outlineVariant

    TrustedDevicesCardModel {
        id: card
        trustedDevices: root.app.trustedDevices
        confirmation: root.app.confirmation
    }

    ColumnLayout {
        id: content

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        Label {
            text: "登录终端"
            color: root.theme.colors.onSurface
            font.pixelSize: 16
            font.bold: true
        }

        Spinner {
            Layout.alignment: Qt.AlignHCenter
            visible: card.form === "loading"
            running: visible
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: card.form === "error"
            spacing: 8

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: card.errorTitle
                textFormat: Text.PlainText
                color: root.theme.colors.error
                font.pixelSize: 16
            }

            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: card.errorDescription
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.theme.colors.secondaryText
            }

            Button {
                Layout.alignment: Qt.AlignHCenter
                text: "重试"
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: card.retry()
            }
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: card.form === "data" && card.rows.length === 0
            text: "暂无授信设备"
            color: root.theme.colors.secondaryText
        }

        Repeater {
            model: card.form === "data" ? card.rows : []

            TrustedDeviceListItem {
                required property var modelData

                Layout.fillWidth: true
                theme: root.theme
                row: modelData
                onRemoveRequested: card.removeDevice(modelData.deviceId)
            }
        }
    }
}
