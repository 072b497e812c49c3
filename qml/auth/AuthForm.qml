import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// The two forms side by side (one-time code first), sliding to the chosen mode in 320 ms, and
// the switch between them under "其它登录方式". Each form keeps its input while hidden.
ColumnLayout {
    id: root

    required property var app
    readonly property var theme: app.theme
    // 0: one-time code, 1: password.
    property int page: 0

    spacing: 16

    Item {
        id: viewport
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(otpForm.implicitHeight, passwordForm.implicitHeight)
        clip: true

        // Placed by hand, not in a Row: a Row closes the gap of a hidden form.
        Item {
            id: pages
            x: -root.page * viewport.width
            Behavior on x { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
            readonly property bool settled: x === -root.page * viewport.width

            SignInForm {
                id: otpForm
                x: 0
                width: viewport.width
                app: root.app
                passwordMode: false
                // Hidden once slid away, so that only the form shown is in the tab and
                // accessibility order.
                visible: root.page === 0 || !pages.settled
                enabled: root.page === 0
            }
            SignInForm {
                id: passwordForm
                x: viewport.width
                width: viewport.width
                app: root.app
                passwordMode: true
                visible: root.page === 1 || !pages.settled
                enabled: root.page === 1
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Rectangle { Layout.fillWidth: true; height: 1; color: root.theme.colors.divider }
        Label {
            text: "其它登录方式"
            font.pixelSize: 12
            color: root.theme.colors.secondaryText
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: root.theme.colors.divider }
    }

    Row {
        Layout.alignment: Qt.AlignHCenter
        spacing: 24

        Repeater {
            model: [{ icon: "otp_mode", name: "验证码登录" }, { icon: "password_mode", name: "账号密码登录" }]

            ToolButton {
                required property var modelData
                required property int index

                width: 28
                height: 28
                padding: 2
                checkable: false
                checked: root.page === index
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                Accessible.checkable: true
                Accessible.checked: checked
                Accessible.onPressAction: clicked()
                onClicked: root.page = index
                ToolTip.visible: hovered || visualFocus
                ToolTip.text: modelData.name
                background: Rectangle {
                    radius: 14
                    color: parent.checked ? root.theme.colors.primary : "transparent"
                    border.color: root.theme.colors.outlineVariant
                }
                contentItem: IconImage {
                    source: "qrc:/assets/icons/" + parent.modelData.icon + ".svg"
                    sourceSize: Qt.size(18, 18)
                    color: parent.checked ? root.theme.colors.onPrimary : root.theme.colors.onSurfaceVariant
                }
            }
        }
    }
}
