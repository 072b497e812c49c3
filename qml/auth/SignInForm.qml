import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavo.Shell
import Tavo.Auth

// One sign-in form: "验证码登录" (one-time code) or "账号密码登录" (password).
ColumnLayout {
    id: root

    required property var app
    property bool passwordMode: false
    readonly property var theme: app.theme
    readonly property AuthFormController form: controller

    spacing: 10

    AuthFormController {
        id: controller
        auth: root.app.auth
        loginHistory: root.app.loginHistory
        toast: root.app.toast
        confirmation: root.app.confirmation
        passwordMode: root.passwordMode
    }

    Label {
        text: root.passwordMode ? "账号密码登录" : "验证码登录"
        textFormat: Text.PlainText
        font.pixelSize: 22
        font.bold: true
        color: root.theme.colors.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    AuthTabBar {
        Layout.fillWidth: true
        theme: root.theme
        currentIndex: controller.tab
        onTabChosen: index => controller.tab = index
    }

    FieldCaption {
        theme: root.theme
        text: controller.tab === 0 ? "输入7-11位有效手机号码" : "输入有效用户邮箱账号"
    }

    PhoneNumberField {
        id: phoneField
        Layout.fillWidth: true
        visible: controller.tab === 0
        theme: root.theme
        form: controller
        keyTargets: [history.keys]
    }

    InputField {
        id: emailField
        Layout.fillWidth: true
        visible: controller.tab === 1
        theme: root.theme
        hint: "请输入邮箱地址"
        inputHints: Qt.ImhEmailCharactersOnly
        text: controller.email
        error: controller.tab === 1 ? controller.identifierError : ""
        onEdited: value => controller.email = value
        onAccepted: controller.submit()
        keyTargets: [history.keys]
    }

    LoginHistoryPopover {
        id: history
        theme: root.theme
        parent: controller.tab === 0 ? phoneField : emailField
        field: controller.tab === 0 ? phoneField.field : emailField.field
        identifiers: controller.suggestions
        onPicked: identifier => controller.pickSuggestion(identifier)
        onRemoveRequested: identifier => controller.removeSuggestion(identifier)
    }

    FieldCaption {
        theme: root.theme
        text: root.passwordMode ? "输入6-20位密码，区分大小写" : "输入验证码"
    }

    OtpInputField {
        Layout.fillWidth: true
        visible: !root.passwordMode
        theme: root.theme
        // Only the field of this form's mode shows the secret: a hidden ordinary field holding a
        // password would hand it to accessibility clients.
        text: root.passwordMode ? "" : controller.secret
        error: controller.secretError
        sending: controller.sending
        countdown: controller.countdown
        onEdited: value => controller.secret = value
        onFocusLost: controller.validateSecret()
        onSendRequested: controller.requestOtp()
        onAccepted: controller.submit()
    }

    InputField {
        id: passwordField
        Layout.fillWidth: true
        visible: root.passwordMode
        theme: root.theme
        hint: "请输入您的密码"
        password: true
        text: root.passwordMode ? controller.secret : ""
        error: controller.secretError
        onEdited: value => controller.secret = value
        onAccepted: controller.submit()

        IconButton {
            theme: root.theme
            iconName: passwordField.revealed ? "visibility_off" : "visibility"
            tip: passwordField.revealed ? "隐藏密码" : "显示密码"
            onClicked: passwordField.revealed = !passwordField.revealed
        }
    }

    RaisedButton {
        id: signIn
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: "登录"
        enabled: controller.canSubmit
        Accessible.name: text
        Accessible.onPressAction: clicked()
        onClicked: controller.submit()
        contentItem: Item {
            implicitHeight: 20
            Label {
                anchors.centerIn: parent
                visible: !controller.signingIn
                text: signIn.text
                textFormat: Text.PlainText
                color: root.theme.colors.onPrimary
                opacity: signIn.enabled ? 1 : 0.6
            }
            Spinner {
                anchors.centerIn: parent
                visible: controller.signingIn
                running: visible
                width: 20
                height: 20
            }
        }
    }

    UserAgreementArea {
        Layout.fillWidth: true
        theme: root.theme
        app: root.app
        checked: controller.agreed
        onToggled: value => controller.agreed = value
    }

    UserAgreementDialog {
        theme: root.theme
        app: root.app
        pending: controller.agreementDialog
    }

    SecondFactorDialog {
        theme: root.theme
        app: root.app
        pending: controller.secondFactorDialog
    }
}
