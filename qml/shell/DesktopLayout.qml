import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavo.Shell

// Wide windows: the navigation rail, the tool bar with the theme toggle, and the page area with
// its title bar.
Item {
    id: root

    property var theme
    property var items: []
    property int currentIndex: 0
    property var titleActions: ({})
    // The stored theme preference is dark (not merely a dark system theme).
    property bool darkSelected: false
    readonly property var currentItem: items[currentIndex] ?? ({})
    readonly property alias contentHost: pageHost

    signal destinationSelected(int index)
    signal themeSelected(string mode)

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            color: root.theme.colors.scaffoldBackground

            Image {
                id: logo
                x: 16
                y: 20
                width: 158
                height: 28
                sourceSize: Qt.size(158, 28)
                source: root.theme.dark ? "qrc:/assets/images/tavo_logo_dark.svg" : "qrc:/assets/images/tavo_logo.svg"
            }

            NavigationEntries {
                anchors.top: logo.bottom
                anchors.topMargin: 24
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 12
                theme: root.theme
                items: root.items
                currentIndex: root.currentIndex
                onDestinationSelected: index => root.destinationSelected(index)
            }

            Image {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 20
                anchors.horizontalCenter: parent.horizontalCenter
                width: 152
                height: 16
                sourceSize: Qt.size(152, 16)
                source: root.theme.dark ? "qrc:/assets/images/tavo_slogan_dark.svg" : "qrc:/assets/images/tavo_slogan.svg"
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: root.theme.colors.divider
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 54
                color: root.theme.colors.scaffoldBackground

                AppThemeToggle {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    theme: root.theme
                    darkSelected: root.darkSelected
                    onThemeSelected: mode => root.themeSelected(mode)
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: root.theme.colors.divider
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: root.theme.colors.surfaceContainer

                PageTitleBar {
                    id: titleBar
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 16
                    height: 46
                    theme: root.theme
                    actions: root.titleActions
                    item: root.currentItem
                    titleColor: root.theme.colors.onSurface
                }

                Rectangle {
                    anchors.top: titleBar.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    color: root.currentItem.useSurfaceBackground ? root.theme.colors.surface : "transparent"

                    Item {
                        id: pageHost
                        anchors.fill: parent
                    }
                }
            }
        }
    }
}
