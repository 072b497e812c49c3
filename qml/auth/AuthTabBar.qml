import QtQuick
import QtQuick.Controls

// The identifier tabs: "手机号码" (0) and "邮箱" (1). Choosing one with the pointer takes the
// keyboard focus away; chosen with the keyboard, the tab keeps it.
TabBar {
    id: root

    property var theme
    signal tabChosen(int index)

    background: Rectangle {
        color: "transparent"
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: root.theme.colors.divider
        }
    }

    Repeater {
        model: ["手机号码", "邮箱"]

        TabButton {
            required property string modelData
            required property int index

            text: modelData
            width: implicitWidth + 24
            focusPolicy: Qt.TabFocus
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: {
                if (!activeFocus)
                    root.forceActiveFocus()
                root.tabChosen(index)
            }
        }
    }
}
