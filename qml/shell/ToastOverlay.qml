import QtQuick
import Tavo.Shell

// The toast host: toasts stack at their place, newest below; they never take input away from
// the page except where they are drawn.
Item {
    id: root

    property var model
    property var theme

    component Stack: Column {
        id: stack
        property string place
        spacing: 8

        Repeater {
            model: ToastPlaceModel {
                toasts: root.model
                place: stack.place
            }

            Toast {
                // The model's other roles fill the toast's own required properties.
                required property int toastId

                theme: root.theme
                onSwipedAway: root.model.dismiss(toastId)
            }
        }
    }

    Stack { place: "topCenter"; anchors.top: parent.top; anchors.topMargin: 24; anchors.horizontalCenter: parent.horizontalCenter }
    Stack { place: "topLeft"; anchors.top: parent.top; anchors.left: parent.left; anchors.margins: 24 }
    Stack { place: "topRight"; anchors.top: parent.top; anchors.right: parent.right; anchors.margins: 24 }
    Stack { place: "center"; anchors.centerIn: parent }
    Stack { place: "bottomCenter"; anchors.bottom: parent.bottom; anchors.bottomMargin: 24; anchors.horizontalCenter: parent.horizontalCenter }
    Stack { place: "bottomLeft"; anchors.bottom: parent.bottom; anchors.left: parent.left; anchors.margins: 24 }
    Stack { place: "bottomRight"; anchors.bottom: parent.bottom; anchors.right: parent.right; anchors.margins: 24 }
}
