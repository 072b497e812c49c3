import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// The account may reach no endpoint: a note and "刷新".
Column {
    id: root

    property var theme

    signal refresh()

    spacing: 12

    IconImage {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 64
        height: 64
        sourceSize: Qt.size(64, 64)
        source: "qrc:/assets/icons/cloud_off.svg"
        color: root.theme.colors.onSurfaceVariant
        opacity: 0.5
    }
    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "暂无可用的接入点"
        color: root.theme.colors.onSurfaceVariant
    }
    Button {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "刷新"
        flat: true
        Accessible.name: text
        Accessible.onPressAction: clicked()
        onClicked: root.refresh()
    }
}
