import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// The dial code in front of the phone field with a small down arrow; a tap opens or closes the
// menu of dial codes, the current one ticked.
ToolButton {
    id: root

    property var theme
    property string dialCode
    property var entries: []
    signal chosen(string dialCode)

    // Reached with Tab; a click leaves the focus where it is.
    focusPolicy: Qt.TabFocus
    // Opened from the keyboard: the focus comes back here when the menu closes.
    property bool keyboardOpened: false
    implicitHeight: 32
    Accessible.name: dialCode
    Accessible.onPressAction: clicked()
    onClicked: {
        if (menu.visible) {
            menu.close()
            return
        }
        keyboardOpened = activeFocus
        menu.open()
    }

    contentItem: Row {
        spacing: 0
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: root.dialCode
            textFormat: Text.PlainText
            color: root.theme.colors.onSurface
        }
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/icons/arrow_drop_down.svg"
            sourceSize: Qt.size(20, 20)
            color: root.theme.colors.onSurfaceVariant
        }
    }

    Menu {
        id: menu
        y: root.height
        onClosed: if (root.keyboardOpened) Qt.callLater(root.forceActiveFocus, Qt.TabFocusReason)

        Repeater {
            model: root.entries

            MenuItem {
                required property var modelData

                text: modelData.label
                checkable: true
                checked: modelData.dialCode === root.dialCode
                Accessible.name: text
                Accessible.onPressAction: triggered()
                onTriggered: {
                    menu.close()
                    root.chosen(modelData.dialCode)
                }
            }
        }
    }
}
