import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One row: the title taking the free width, the control at the right end.
Item {
    id: root

    property var theme
    property string title
    default property alias control: slot.data

    width: parent ? parent.width : 0
    implicitHeight: Math.max(label.implicitHeight, slot.childrenRect.height) + 16

    Label {
        id: label
        anchors.left: parent.left
        anchors.right: slot.left
        y: (root.height - 16 - implicitHeight) / 2
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 16
        color: root.theme.colors.onSurface
        elide: Text.ElideRight
    }

    Item {
        id: slot
        anchors.right: parent.right
        y: 0
        width: childrenRect.width
        height: childrenRect.height
    }
}
