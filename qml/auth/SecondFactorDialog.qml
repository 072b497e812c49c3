import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavo.Shell
import Tavo.Auth

// "加强认证": the second factor after a password sign-in on an untrusted device. Closing it with
// × signs the user out; a verified code ends it with the device trusted.
Dialog {
    id: root

    property var theme
    property var app
    property var pending

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 48 : 440)
    modal: true
    // Takes the keyboard focus while open; Qt gives it back to the window's focused control after.
    focus: true
    closePolicy: Popup.NoAutoClose
    visible: pending ? pending.open && app.router.screen === "AuthPage" : false
    title: "加强认证"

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
            font.pixelSize: 18
            font.bold: true
            color: root.theme.colors.onSurface
        }
        IconButton {
            Layout.rightMargin: 12
            Layout.topMargin: 12
            theme: root.theme
            iconName: "close"
            tip: "关闭"
            onClicked: loader.item ? loader.item.controller.close() : root.pending.answer(false)
        }
    }

    // Made again for each opening, so every opening starts from a fresh state.
    Loader {
        id: loader
        active: root.visible
        width: parent.width
        sourceComponent: Flickable {
            readonly property alias controller: controller
            width: parent ? parent.width : 0
            implicitHeight: Math.min(content.implicitHeight, root.app ? (Overlay.overlay ? Overlay.overlay.height * 0.35 : 300) : 300)
            height: implicitHeight
            contentHeight: content.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            SecondFactorController {
                id: controller
                auth: root.app.auth
                Component.onCompleted: load()
                onFinished: verified => root.pending.answer(verified)
            }

            ColumnLayout {
                id: content
                width: parent.width
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    IconImage {
                        source: "qrc:/assets/icons/error.svg"
                        sourceSize: Qt.size(20, 20)
                        color: root.theme.colors.error
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: "检测到您当前在未被信任的终端操作，需要进行二次加强认证"
                        color: root.theme.colors.onSurface
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Spinner {
                    Layout.alignment: Qt.AlignHCenter
                    visible: controller.loading
                    running: visible
                }

                Label {
                    visible: !controller.loading && controller.methods.length === 0
                    text: "暂无可用的验证方式"
                    color: root.theme.colors.error
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Label {
                    visible: !controller.loading && controller.methods.length > 0
                    text: "选择验证方式"
                    color: root.theme.colors.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Repeater {
                    model: controller.methods

                    MfaMethodTile {
                        required property var modelData

                        Layout.fillWidth: true
                        theme: root.theme
                        methodType: modelData.methodType
                        maskedInfo: modelData.maskedInfo
                        label: controller.methodLabel(modelData.methodType)
                        actionText: (controller.countdown, controller.sent, controller.selectedMethod, controller.actionText(modelData.methodType))
                        selected: controller.selectedMethod === modelData.methodType
                        busy: controller.sending && selected
                        tappable: !controller.sending && controller.countdown <= 0
                        // While the countdown runs only the chosen method stays; the others fade
                        // and fold away, and come back the same way.
                        readonly property bool shown: controller.countdown <= 0 || selected
                        property real shownHeight: shown ? implicitHeight : 0
                        Layout.preferredHeight: shownHeight
                        opacity: shown ? 1 : 0
                        visible: shownHeight > 0
                        clip: true
                        Behavior on shownHeight { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                        Behavior on opacity { NumberAnimation { duration: 300 } }
                        onTapped: controller.requestCode(modelData.methodType)
                    }
                }

                ColumnLayout {
                    // The code section fades in and unfolds once a method is chosen.
                    readonly property bool shown: controller.selectedMethod !== ""
                    property real shownHeight: shown ? implicitHeight : 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: shownHeight
                    opacity: shown ? 1 : 0
                    visible: shownHeight > 0
                    clip: true
                    Behavior on shownHeight { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                    Behavior on opacity { NumberAnimation { duration: 300 } }

                    Label {
                        text: "输入验证码"
                        color: root.theme.colors.secondaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    OtpInputField {
                        Layout.fillWidth: true
                        theme: root.theme
                        sendButton: false
                        text: controller.code
                        error: controller.codeError
                        onEdited: value => controller.code = value
                        onFocusLost: controller.validateCode()
                        onAccepted: controller.verify()
                    }
                }
            }
        }
    }

    footer: Item {
        implicitHeight: verify.implicitHeight + 28

        RaisedButton {
            id: verify
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.bottomMargin: 16
            anchors.topMargin: 12
            text: "验证"
            enabled: loader.item !== null && loader.item.controller.selectedMethod !== "" && !loader.item.controller.verifying
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: loader.item.controller.verify()
            contentItem: Item {
                implicitHeight: 20
                Label {
                    anchors.centerIn: parent
                    visible: !(loader.item && loader.item.controller.verifying)
                    text: verify.text
                    textFormat: Text.PlainText
                    color: root.theme.colors.onPrimary
                    opacity: verify.enabled ? 1 : 0.6
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: loader.item !== null && loader.item.controller.verifying
                    running: visible
                    width: 20
                    height: 20
                }
            }
        }
    }
}
