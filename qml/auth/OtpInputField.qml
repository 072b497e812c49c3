import QtQuick
import QtQuick.Controls
import Tavo.Shell

// The one-time code with its send button: "获取验证码", then "重新获取(Ns)" while the countdown
// runs; a small progress indicator while the request is out.
InputField {
    id: root

    property bool sendButton: true
    property bool sending: false
    property int countdown: 0
    signal sendRequested()

    hint: "请输入您的验证码"
    inputHints: Qt.ImhDigitsOnly

    Button {
        id: send
        visible: root.sendButton
        flat: true
        enabled: !root.sending && root.countdown <= 0
        text: root.countdown > 0 ? "重新获取(" + root.countdown + "s)" : "获取验证码"
        focusPolicy: Qt.TabFocus
        Accessible.name: text
        Accessible.onPressAction: clicked()
        onClicked: root.sendRequested()
        contentItem: Item {
            implicitWidth: sendLabel.implicitWidth
            implicitHeight: sendLabel.implicitHeight
            Label {
                id: sendLabel
                anchors.centerIn: parent
                visible: !root.sending
                text: send.text
                textFormat: Text.PlainText
                color: send.enabled ? root.theme.colors.primary : root.theme.colors.secondaryText
            }
            Spinner {
                anchors.centerIn: parent
                visible: root.sending
                running: visible
                width: 20
                height: 20
            }
        }
    }
}
