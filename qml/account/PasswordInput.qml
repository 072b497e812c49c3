import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavo.Shell

// One password field of the change-password form: its caption above, the hint inside and the
// rule's text below.
ColumnLayout {
    id: root

    property var theme
    property string caption
    property string error
    property alias text: field.text
    property alias field: field

    signal focusLost()
    signal accepted()

    spacing: 6

    Label {
        text: root.caption
        textFormat: Text.PlainText
        color: root.theme.colors.onSurface
        font.pixelSize: 14
    }

    // The shared password field: only the mask reaches accessibility clients.
    PasswordField {
        id: field

        Layout.fillWidth: true
        accessibleName: root.caption
        leftPadding: 12
        rightPadding: 12
        placeholderText: "6-20位密码，区分大小写"
        color: root.theme.colors.onSurface
        onActiveFocusChanged: if (!activeFocus) root.focusLost()
        onAccepted: root.accepted()

        background: Rectangle {
            implicitHeight: 44
            radius: 6
            color: root.theme.colors.inputFill
            border.width: field.activeFocus ? 1.5 : (root.error !== "" ? 1 : 0)
            border.color: field.activeFocus ? root.theme.colors.primary : root.theme.colors.error
        }
    }

    Label {
        Layout.fillWidth: true
        visible: root.error !== ""
        text: root.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.theme.colors.error
        font.pixelSize: 12
    }
}
