import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The remembered identifiers under an identifier field while it has the focus: pressing a row
// picks it, the small delete button asks before removing it.
Popup {
    id: root

    property var theme
    property Item field
    property var identifiers: []
    signal picked(string identifier)
    signal removeRequested(string identifier)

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
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row
            required property string modelData
            required property int index

            width: ListView.view.width
            height: 36

            Rectangle {
                anchors.fill: parent
                color: area.containsMouse ? root.theme.interaction.hoverColor : "transparent"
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
