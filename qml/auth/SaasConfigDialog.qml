import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavo.Shell

// "重置 SaaS 地址": the address in force, a field for the new one and the TLS switch.
Dialog {
    id: root

    property var theme
    property var controller
    property string error: ""

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 48 : 440)
    modal: true
    // Takes the keyboard focus while open; Qt gives it back to the window's focused control after.
    focus: true
    closePolicy: Popup.CloseOnEscape
    visible: controller ? controller.open : false
    title: "重置 SaaS 地址"
    onClosed: if (controller && controller.open) controller.cancel()
    onAboutToShow: {
        address.text = controller.currentEndpoint
        tls.checked = controller.currentTls
        error = ""
    }

    background: Rectangle {
        radius: 12
        color: root.theme.colors.dialogBackground
    }

    ColumnLayout {
        width: parent.width
        spacing: 8

        Label {
            text: "当前 SaaS 地址："
            color: root.theme.colors.onSurface
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Label {
            text: root.controller ? root.controller.currentEndpoint : ""
            textFormat: Text.PlainText
            color: root.theme.colors.error
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Label {
            Layout.topMargin: 8
            text: "输入新的 SaaS 地址"
            color: root.theme.colors.secondaryText
        }
        InputField {
            id: address
            Layout.fillWidth: true
            theme: root.theme
            hint: "tavo.example.com:443"
            inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            error: root.error
            accessibleName: "输入新的 SaaS 地址"
            onFocusLost: root.error = root.controller.validate(text)
            onAccepted: save.clicked()
        }
        CheckBox {
            id: tls
            text: "启用 TLS 加密(HTTPS)"
            Accessible.name: text
            Accessible.onToggleAction: toggle()
            Accessible.onPressAction: toggle()
        }
    }

    footer: RowLayout {
        spacing: 12
        Item { Layout.fillWidth: true }
        OutlinedButton {
            Layout.bottomMargin: 12
            text: "取消"
            theme: root.theme
            onClicked: root.controller.cancel()
        }
        RaisedButton {
            id: save
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            text: "保存"
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: {
                root.error = root.controller.validate(address.text)
                if (root.error === "")
                    root.controller.save(address.text, tls.checked)
            }
        }
    }
}
