import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The shared yes/no dialog: "取消" (outlined) and the confirm label (primary).
Dialog {
    id: root

    property var controller
    property var theme

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 48 : 400)
    modal: true
    // Takes the keyboard focus while open; Qt gives it back to the window's focused control after.
    focus: true
    visible: controller ? controller.open : false
    title: controller ? controller.title : ""
    closePolicy: controller && controller.barrierDismissible ? Popup.CloseOnPressOutside | Popup.CloseOnEscape
                                                             : Popup.NoAutoClose
    // Closed by a tap outside or Escape (the buttons close through the controller first).
    onClosed: if (controller && controller.open) controller.tapOutside()

    background: Rectangle {
        radius: 12
        color: root.theme.colors.dialogBackground
    }

    Label {
        width: parent.width
        text: root.controller ? root.controller.content : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.theme.colors.onSurface
    }

    footer: RowLayout {
        spacing: 12

        Item { Layout.fillWidth: true }

        OutlinedButton {
            text: "取消"
            theme: root.theme
            onClicked: root.controller.cancel()
        }

        RaisedButton {
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            text: root.controller ? root.controller.confirmLabel : ""
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: root.controller.confirm()
        }
    }
}
