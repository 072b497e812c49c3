import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavo.Shell

// A filled text field with its hint as accessible name, a clear button (tooltip "清除") while it
// holds text, room for leading and trailing controls, and the validator's error text below.
ColumnLayout {
    id: root

    property var theme
    property alias field: input
    property alias text: input.text
    property string hint: ""
    property string accessibleName: hint
    property string error: ""
    property int inputHints: Qt.ImhNone
    property bool clearable: true
    // A secret: hidden unless `revealed`, never handed to accessibility clients in clear.
    property bool password: false
    property bool revealed: false
    // Items that see the field's keys first (a list of suggestions under it).
    property list<Item> keyTargets
    default property alias trailing: trailingRow.data
    property alias leading: leadingRow.data

    signal edited(string text)
    signal focusLost()
    signal accepted()

    spacing: 4

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 44
        radius: 8
        color: root.theme.colors.inputFill
        border.width: input.activeFocus ? 1.5 : (root.error !== "" ? 1 : 0)
        border.color: root.error !== "" ? root.theme.colors.error : root.theme.colors.primary

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 6
            spacing: 4

            Row {
                id: leadingRow
                Layout.alignment: Qt.AlignVCenter
            }

            PasswordField {
                id: input
                passwordField: root.password
                accessibleName: root.accessibleName
                echoMode: root.password && !root.revealed ? TextInput.Password : TextInput.Normal
                Layout.fillWidth: true
                Layout.fillHeight: true
                placeholderText: root.hint
                inputMethodHints: root.inputHints
                color: root.theme.colors.onSurface
                placeholderTextColor: root.theme.colors.secondaryText
                selectByMouse: true
                background: null
                verticalAlignment: TextInput.AlignVCenter
                Accessible.name: root.accessibleName
                Keys.forwardTo: root.keyTargets
                onTextEdited: root.edited(text)
                onAccepted: root.accepted()
                onActiveFocusChanged: if (!activeFocus) root.focusLost()
            }

            IconButton {
                theme: root.theme
                visible: root.clearable && input.text.length > 0
                iconName: "close"
                tip: "清除"
                iconSize: 16
                // Not a tab stop, as in the desktop's own entries: Ctrl+A and Backspace do it.
                focusPolicy: Qt.NoFocus
                onClicked: {
                    input.clear()
                    root.edited("")
                }
            }

            Row {
                id: trailingRow
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
            }
        }
    }

    Label {
        visible: root.error !== ""
        text: root.error
        textFormat: Text.PlainText
        color: root.theme.colors.error
        font.pixelSize: 12
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
