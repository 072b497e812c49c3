import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// The light/dark switch of the tool bar: two segments with a sliding pill behind the active one.
Rectangle {
    id: root

    property var theme
    // The stored preference is dark; light and "follow the system" keep the pill on the left.
    property bool darkSelected: false

    signal themeSelected(string mode)

    width: 80
    height: 28
    radius: 14
    color: "transparent"
    border.color: theme.colors.outlineVariant
    border.width: 1

    Rectangle {
        id: pill
        width: 34
        height: 22
        radius: 11
        y: 3
        x: root.darkSelected ? root.width - width - 3 : 3
        color: root.theme.colors.primary
        Behavior on x { NumberAnimation { duration: 250; easing.type: Easing.OutQuad } }
    }

    Row {
        anchors.fill: parent
        anchors.margins: 3

        Repeater {
            model: [
                { mode: "light", icon: "sun", name: "浅色" },
                { mode: "dark", icon: "moon", name: "深色" }
            ]

            AbstractButton {
                id: segment

                required property var modelData
                readonly property bool active: (modelData.mode === "dark") === root.darkSelected

                width: 37
                height: 22
                hoverEnabled: true
                text: modelData.name
                Accessible.name: text
                Accessible.role: Accessible.Button
                Accessible.checkable: true
                Accessible.checked: active
                Accessible.onPressAction: clicked()
                onClicked: root.themeSelected(modelData.mode)

                background: Rectangle {
                    radius: 11
                    color: segment.hovered && !segment.active ? root.theme.interaction.hoverColor : "transparent"
                }

                contentItem: Item {
                    IconImage {
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        sourceSize: Qt.size(14, 14)
                        source: "qrc:/assets/icons/" + segment.modelData.icon + ".svg"
                        color: segment.active ? "white" : root.theme.colors.onSurfaceVariant
                    }
                }
            }
        }
    }
}
