import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavo.Shell
import Tavo.Account

// "修改密码": old, new and repeated new password. Closed only by its × (not while a change runs)
// or by a successful change.
Dialog {
    id: root

    property var app
    property var theme

    signal finished(bool changed)

    function openEmpty() {
        form.reset()
        oldInput.text = ""
        newInput.text = ""
        confirmInput.text = ""
        open()
        oldInput.field.forceActiveFocus()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 48 : 420)
    modal: true
    // Takes the keyboard focus while open; Qt gives it back to the window's focused control after.
    focus: true
    title: "修改密码"
    closePolicy: Popup.NoAutoClose

    ResetPasswordForm {
        id: form
        account: root.app.account
        onSucceeded: {
            root.close()
            root.finished(true)
        }
    }

    background: Rectangle {
        radius: 12
        color: root.theme.colors.dialogBackground
    }

    header: RowLayout {
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 16
            text: root.title
            textFormat: Text.PlainText
            color: root.theme.colors.onSurface
            font.pixelSize: 18
            font.bold: true
        }

        ToolButton {
            Layout.rightMargin: 12
            Layout.topMargin: 8
            text: "×"
            font.pixelSize: 20
            enabled: !form.running
            Accessible.name: "关闭"
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: {
                root.close()
                root.finished(false)
            }
        }
    }

    contentItem: Item {
        implicitHeight: fields.implicitHeight
        implicitWidth: fields.implicitWidth

        // A tap on empty space takes the focus away from the fields.
        MouseArea {
            anchors.fill: parent
            onClicked: parent.forceActiveFocus()
        }

        ColumnLayout {
            id: fields

            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 12

            PasswordInput {
                id: oldInput
                Layout.fillWidth: true
                theme: root.theme
                caption: "旧密码"
                error: form.oldPasswordError
                onTextChanged: form.oldPassword = text
                onFocusLost: form.validateOldPassword()
                onAccepted: newInput.field.forceActiveFocus()
            }

            PasswordInput {
                id: newInput
                Layout.fillWidth: true
                theme: root.theme
                caption: "新密码"
                error: form.newPasswordError
                onTextChanged: form.newPassword = text
                onFocusLost: form.validateNewPassword()
                onAccepted: confirmInput.field.forceActiveFocus()
            }

            PasswordInput {
                id: confirmInput
                Layout.fillWidth: true
                theme: root.theme
                caption: "确认新密码"
                error: form.confirmPasswordError
                onTextChanged: form.confirmPassword = text
                onAccepted: fields.forceActiveFocus()
            }

            RaisedButton {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: "提交"
                enabled: form.canSubmit
                Accessible.name: text
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: {
                    fields.forceActiveFocus()
                    form.submit()
                }

                Spinner {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    running: form.running
                    visible: running
                }
            }
        }
    }
}
