import QtQuick
import QtQuick.Layouts
import Tavo.Shell

// The four branches of the shell, each made on first visit and kept alive afterwards.
StackLayout {
    id: root

    property var items: []
    property var pages: []
    property var theme

    Repeater {
        model: root.items

        Loader {
            id: branch

            required property var modelData
            required property int index
            readonly property bool isCurrent: root.currentIndex === index
            property bool visited: false

            active: visited
            onIsCurrentChanged: if (isCurrent) visited = true
            Component.onCompleted: if (isCurrent) visited = true
            sourceComponent: root.pages[index] ?? placeholder

            Component {
                id: placeholder

                PagePlaceholder {
                    theme: root.theme
                    title: branch.modelData.label
                    color: "transparent"
                }
            }
        }
    }
}
