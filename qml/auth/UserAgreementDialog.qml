import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavo.Shell

// "请阅读并同意下述内容": the two documents and "不同意" / "同意". A tap outside does not close
// it; any other way of closing answers no.
Dialog {
    id: root

    property var theme
    property var app
    property var pending

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 48 : 400)
    modal: true
    // Hidden, not answered, while a document it links to is shown.
    readonly property bool onSignInPage: app.router.screen === "AuthPage"
    visible: pending ? pending.open && onSignInPage : false
    title: "请阅读并同意下述内容"
    closePolicy: Popup.CloseOnEscape
    focus: true
    onClosed: if (pending && pending.open && onSignInPage) pending.answer(false)

    background: Rectangle {
        radius: 12
        color: root.theme.colors.dialogBackground
    }

    Column {
        spacing: 8

        Repeater {
            model: [{ text: "《隐私政策》", route: "/auth/privacy" }, { text: "《用户许可协议》", route: "/auth/terms" }]

            TextLink {
                required property var modelData

                text: modelData.text
                color: root.theme.colors.primary
                font.family: root.theme.fontFamily
                onClicked: Qt.callLater(root.app.router.go, modelData.route)
            }
        }
    }

    footer: RowLayout {
        spacing: 12

        Item { Layout.fillWidth: true }

        OutlinedButton {
            Layout.bottomMargin: 12
            text: "不同意"
            theme: root.theme
            onClicked: root.pending.answer(false)
        }

        RaisedButton {
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            text: "同意"
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: root.pending.answer(true)
        }
    }
}
