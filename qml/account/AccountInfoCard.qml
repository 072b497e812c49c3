import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The profile block "账户信息": user name, phone and e-mail, then the three account actions.
Rectangle {
    id: root

    property var theme
    property var model

    signal changePasswordRequested()

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: theme.colors.surface
    border.color: theme.colors.outlineVariant

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Label {
            text: "账户信息"
            color: root.theme.colors.secondaryText
            font.pixelSize: 14
        }

        Label {
            Layout.fillWidth: true
            text: root.model.username
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.theme.colors.onSurface
            font.pixelSize: 22
            font.bold: true
        }

        InfoRow {
            Layout.fillWidth: true
            theme: root.theme
            label: "手机号码："
            value: root.model.phone
        }

        InfoRow {
            Layout.fillWidth: true
            theme: root.theme
            label: "邮箱："
            value: root.model.email
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: 1
            color: root.theme.colors.divider
        }

        ActionItem {
            Layout.fillWidth: true
            theme: root.theme
            text: "修改密码"
            onClicked: root.changePasswordRequested()
        }

        ActionItem {
            Layout.fillWidth: true
            theme: root.theme
            text: "退出登录"
            busy: root.model.signingOut
            enabled: !root.model.signingOut
            onClicked: root.model.signOut()
        }

        ActionItem {
            Layout.fillWidth: true
            theme: root.theme
            text: "注销账户"
            onClicked: root.model.showDeactivationNotice()
        }
    }
}
