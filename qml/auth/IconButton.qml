import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// A small icon-only button; its tooltip text is its accessible name. Reached with Tab; a click
// leaves the keyboard focus where it is (in the field it sits in).
ToolButton {
    id: root

    property var theme
    property string iconName: ""
    property string tip: ""
    property color iconColor: theme.colors.onSurfaceVariant
    property int iconSize: 18

    implicitWidth: 32
    implicitHeight: 32
    padding: 4
    focusPolicy: Qt.TabFocus
    ToolTip.visible: (hovered || visualFocus) && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: 500
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: clicked()

    contentItem: IconImage {
        source: "qrc:/assets/icons/" + root.iconName + ".svg"
        sourceSize: Qt.size(root.iconSize, root.iconSize)
        color: root.iconColor
        fillMode: Image.PreserveAspectFit
    }
}
