import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavo.Shell

// The page's title bar: the current entry's label and that page's actions.
Item {
    id: root

    property var theme
    property var item: ({})
    property var actions: ({})
    property color titleColor

    RowLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: root.item.label ?? ""
            textFormat: Text.PlainText
            color: root.titleColor
            font.pixelSize: 18
            elide: Text.ElideRight
        }

        TitleBarActions {
            id: actionSlot
            Layout.rightMargin: actionSlot.hasActions ? 24 : 0
            itemId: root.item.id ?? ""
            theme: root.theme
            actions: root.actions
        }
    }
}
