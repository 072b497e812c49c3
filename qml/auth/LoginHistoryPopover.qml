import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The remembered identifiers under an identifier field while it has the focus: pressing a row
// picks it, the small delete button asks before removing it. The keyboard stays in the field: its
// Down and Up keys (forwarded to `keys`) choose a row, Enter picks it, Shift+Delete asks to remove
// it, Escape closes the list.
Popup {
    id: root

    property var theme
    property Item field
    property var identifiers: []
    signal picked(string identifier)
    signal removeRequested(string identifier)
    // The item the field forwards its keys to.
    readonly property Item keys: list

    y: field ? field.height + 2 : 0
    width: Math.min(280, field ? field.width : 280)
    height: Math.min(200, list.contentHeight + 2)
    padding: 1
    focus: false
    closePolicy: Popup.NoAutoClose
    visible: false

    // Re-evaluated after every focus change of the field, once the frame is done.
    function evaluate() {
        visible = field !== null && field.activeFocus && identifiers.length > 0
    }
    onAboutToShow: list.currentIndex = -1
    onIdentifiersChanged: Qt.callLater(evaluate)
    Connections {
        target: root.field
        function onActiveFocusChanged() { Qt.callLater(root.evaluate) }
    }

    background: Rectangle {
        radius: 8
        color: root.theme.colors.dialogBackground
        border.color: root.theme.colors.outlineVariant
    }

    contentItem: ListView {
        id: list
        clip: true
        model: root.identifiers
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: -1
        keyNavigationEnabled: true
        ScrollBar.vertical: ScrollBar {}

        // Keys not meant for the list go on to the field (Enter with no row chosen submits).
        Keys.onReturnPressed: event => list.pickCurrent(event)
        Keys.onEnterPressed: event => list.pickCurrent(event)
        Keys.onEscapePressed: root.visible = false
        Keys.onDeletePressed: event => {
            event.accepted = (event.modifiers & Qt.ShiftModifier) && list.currentIndex >= 0
            if (event.accepted) {
                root.visible = false
                root.removeRequested(root.identifiers[list.currentIndex])
            }
        }

        function pickCurrent(event) {
            event.accepted = currentIndex >= 0
            if (event.accepted) {
                root.picked(root.identifiers[currentIndex])
                root.visible = false
            }
        }

        delegate: Item {
            id: row
            required property string modelData
            required property int index

            width: ListView.view.width
            height: 36

            Rectangle {
                anchors.fill: parent
                color: area.containsMouse || row.ListView.isCurrentItem ? root.theme.interaction.hoverColor : "transparent"
            }

            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: row.modelData
                Accessible.onPressAction: {
                    root.picked(row.modelData)
                    root.visible = false
                }
                // Picked on press, so the field keeps its focus; the completed tap hides the list.
                onPressed: root.picked(row.modelData)
                onClicked: root.visible = false
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4

                Label {
                    Layout.fillWidth: true
                    text: row.modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: root.theme.colors.onSurface
                }

                IconButton {
                    theme: root.theme
                    iconName: "delete"
                    tip: "删除"
                    iconSize: 16
                    onClicked: {
                        root.visible = false
                        root.removeRequested(row.modelData)
                    }
                }
            }

            Rectangle {
                visible: row.index > 0
                width: parent.width
                height: 1
                color: root.theme.colors.divider
            }
        }
    }
}
