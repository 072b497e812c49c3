import QtQuick
import QtQuick.Controls

// The mobile number with the dial-code selector in front; checked when it loses the focus.
InputField {
    id: root

    property var form

    hint: "请输入手机号码"
    inputHints: Qt.ImhDialableCharactersOnly
    text: form.phone
    error: form.identifierError
    onEdited: value => form.phone = value
    onFocusLost: form.validateIdentifier()
    onAccepted: form.submit()

    leading: CountryCodeSelector {
        theme: root.theme
        dialCode: root.form.dialCode
        entries: root.form.dialCodes
        onChosen: code => {
            root.form.selectDialCode(code)
            // Off and back on after the frame, so that the suggestions look again.
            const hadFocus = root.field.activeFocus
            root.forceActiveFocus()
            if (hadFocus)
                Qt.callLater(() => root.field.forceActiveFocus())
        }
    }
}
