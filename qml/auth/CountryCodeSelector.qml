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

    focusPolicy: Qt.NoFocus
    implicitHeight: 32
    Accessible.name: dialCode
    Accessible.onPressAction: clicked()
    onClicked: menu.visible ? menu.close() : menu.open()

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
