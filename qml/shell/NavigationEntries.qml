import QtQuick
import Tavo.Shell

// The four navigation entries, one under the other.
Column {
    id: root

    property var theme
    property var items: []
    property int currentIndex: 0

    signal destinationSelected(int index)

    Repeater {
        model: root.items

        AppNavigationItem {
            required property var modelData
            required property int index

            width: root.width
            theme: root.theme
            item: modelData
            selected: index === root.currentIndex
            onClicked: root.destinationSelected(index)
        }
    }
}
