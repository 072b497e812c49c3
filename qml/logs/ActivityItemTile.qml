import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One entry: "时间" and its time, "事件" (in the kind's colour) and its message. The texts can
// be selected and copied.
Item {
    id: root

    property var theme
    required property string time
    required property string message
    required property color kindColor
    property bool showDivider: true

    implicitHeight: grid.implicitHeight + 20 + (showDivider ? 1 : 0)

    GridLayout {
        id: grid
        x: 24
        y: 10
        width: root.width - 48
        columns: 2
        columnSpacing: 0
        rowSpacing: 6

        Label {
            Layout.preferredWidth: 46
            text: "时间"
            color: root.theme.colors.secondaryText
        }
        TextEdit {
            Layout.fillWidth: true
            text: root.time
            readOnly: true
            selectByMouse: true
            color: root.theme.colors.onSurface
            selectionColor: root.theme.colors.primary
            font.family: root.theme.fontFamily
            font.pixelSize: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Label {
            Layout.preferredWidth: 46
            Layout.alignment: Qt.AlignTop
            text: "事件"
            color: root.kindColor
        }
        TextEdit {
            Layout.fillWidth: true
            text: root.message
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: root.theme.colors.onSurface
            selectionColor: root.theme.colors.primary
            font.family: root.theme.fontFamily
            font.pixelSize: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Rectangle {
        visible: root.showDivider
        anchors.bottom: parent.bottom
        x: 24
        width: root.width - 48
        height: 1
        color: root.theme.colors.divider
    }
}
