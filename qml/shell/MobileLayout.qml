import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Tavo.Shell

// Narrow windows: an app bar with the menu button and the page title, a drawer with the
// navigation entries, and the page below.
Rectangle {
    id: root

    property var theme
    property var items: []
    property int currentIndex: 0
    property var titleActions: ({})
    readonly property var currentItem: items[currentIndex] ?? ({})
    readonly property alias contentHost: pageHost

    signal destinationSelected(int index)

    color: theme.dark ? theme.colors.mobilePageBackground : theme.colors.surfaceContainer

    Rectangle {
        id: appBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: root.theme.colors.mobileAppBar

        ToolButton {
            id: menuButton
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            icon.source: "qrc:/assets/icons/menu.svg"
            icon.color: "white"
            text: "菜单"
            display: AbstractButton.IconOnly
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: drawer.open()
        }

        PageTitleBar {
            anchors.left: menuButton.right
            anchors.right: parent.right
            anchors.leftMargin: 8
            height: parent.height
            theme: root.theme
            actions: root.titleActions
            item: root.currentItem
            titleColor: "white"
        }
    }

    Rectangle {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: root.currentItem.hasContentPadding ? 16 : 0
        color: root.theme.colors.surfaceContainer

        Item {
            id: pageHost
            anchors.fill: parent
        }
    }

    Drawer {
        id: drawer
        width: 280
        height: root.height
        interactive: root.visible

        background: Rectangle {
            color: root.theme.colors.scaffoldBackground
        }

        Column {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 16

            Image {
                width: 158
                height: 28
                sourceSize: Qt.size(158, 28)
                source: root.theme.dark ? "qrc:/assets/images/tavo_logo_dark.svg" : "qrc:/assets/images/tavo_logo.svg"
            }

            NavigationEntries {
                width: parent.width
                theme: root.theme
                items: root.items
                currentIndex: root.currentIndex
                onDestinationSelected: index => {
                    root.destinationSelected(index)
                    drawer.close()
                }
            }
        }
    }
}
