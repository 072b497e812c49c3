import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The upgrade dialog: the new version and its notes, "立即更新" and, unless the update is
// forced, "忽略此版本". A forced update stays until the app is updated.
Dialog {
    id: root

    property var controller
    property var theme
    readonly property bool forced: controller ? controller.forceUpdate : false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(500, parent ? parent.width - 48 : 500)
    modal: true
    // Takes the keyboard focus while open; Qt gives it back to the window's focused control after.
    focus: true
    visible: controller ? controller.open : false
    title: "发现新版本"
    header: null
    padding: 28
    closePolicy: forced ? Popup.NoAutoClose : Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onClosed: if (controller && controller.open) controller.dismiss()

    background: Rectangle {
        radius: 22
        color: root.theme.colors.dialogBackground
        clip: true

        // The decorative wash behind the icon.
        Rectangle {
            width: parent.width
            height: 140
            radius: 22
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(root.theme.colors.primary.r, root.theme.colors.primary.g, root.theme.colors.primary.b, 0.22) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 10

        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/assets/images/upgrade_icon.svg"
            sourceSize: Qt.size(88, 88)
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "发现新版本"
            font.pixelSize: 20
            font.weight: Font.Medium
            color: root.theme.colors.onSurface
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "V" + (root.controller ? root.controller.latestVersion : "")
            textFormat: Text.PlainText
            font.pixelSize: 16
            color: root.theme.colors.primary
        }

        Label {
            Layout.topMargin: 6
            text: "版本更新内容："
            font.pixelSize: 14
            font.weight: Font.Medium
            color: root.theme.colors.onSurface
        }

        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(200, notes.implicitHeight)
            contentHeight: notes.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: notes
                width: parent.width

                Repeater {
                    model: root.controller ? root.controller.releaseNoteParagraphs : []

                    Label {
                        required property string modelData
                        width: notes.width
                        bottomPadding: 8
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        color: root.theme.colors.onSurfaceVariant
                    }
                }
            }
        }

        RaisedButton {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: "立即更新"
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: root.controller.update()
        }

        Button {
            Layout.alignment: Qt.AlignHCenter
            visible: !root.forced
            text: "忽略此版本"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: root.controller.ignore()
        }
    }
}
