import QtQuick
import QtQuick.Controls
import Tavo.Shell

// The agreement check box and the two document links.
Flow {
    id: root

    property var theme
    property var app
    property bool checked: false
    signal toggled(bool checked)

    spacing: 2

    CheckBox {
        id: box
        checked: root.checked
        padding: 0
        Accessible.name: "登录即表示同意"
        Accessible.onToggleAction: box.toggle()
        Accessible.onPressAction: box.toggle()
        onToggled: root.toggled(checked)
        onCheckedChanged: if (checked !== root.checked) root.toggled(checked)
    }

    Repeater {
        model: [
            { text: "登录即表示同意", route: "" },
            { text: "《隐私政策》", route: "/auth/privacy" },
            { text: "和", route: "" },
            { text: "《用户许可协议》", route: "/auth/terms" }
        ]

        Row {
            id: part
            required property var modelData

            height: box.height

            Label {
                visible: part.modelData.route === ""
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: part.modelData.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: root.theme.colors.secondaryText
            }
            TextLink {
                visible: part.modelData.route !== ""
                height: parent.height
                text: part.modelData.text
                font.pixelSize: 13
                color: root.theme.colors.primary
                font.family: root.theme.fontFamily
                onClicked: Qt.callLater(root.app.router.go, part.modelData.route)
            }
        }
    }
}
