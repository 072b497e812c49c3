import QtQuick
import QtQuick.Controls.impl

// The status beside the connect button while connected: "状态：已连接" and the upload and
// download speeds. It slides open from the button and fades in (400 ms), and back.
Rectangle {
    id: root

    property var theme
    // The ControlPanelModel.
    property var panel
    property bool shown: false
    property real startWidth: 38
    readonly property var cardTheme: theme.connectStatusCard
    readonly property real openWidth: content.implicitWidth + 90

    height: 64
    radius: 32
    width: shown ? openWidth : startWidth
    opacity: shown ? 1 : 0
    visible: opacity > 0
    color: cardTheme.cardBackgroundColor
    border.color: cardTheme.borderColor
    border.width: 1
    clip: true
    Behavior on width { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: 400 } }

    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: parent.radius
        color: root.cardTheme.shadowColor
    }

    Row {
        id: content
        anchors.left: parent.left
        anchors.leftMargin: 62
        anchors.verticalCenter: parent.verticalCenter
        spacing: 18

        Row {
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: "状态：已连接"
            Text { text: "状态："; color: root.cardTheme.statusTextColor; font.pixelSize: 14 }
            Text { text: "已连接"; color: "#00CC33"; font.pixelSize: 14; font.bold: true }
        }
        SpeedLine {
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_upward"
            name: "上传"
            arrowColor: root.cardTheme.uploadColor
            cardTheme: root.cardTheme
            value: root.panel.uploadValue
            unit: root.panel.uploadUnit
        }
        SpeedLine {
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_downward"
            name: "下载"
            arrowColor: root.cardTheme.downloadColor
            cardTheme: root.cardTheme
            value: root.panel.downloadValue
            unit: root.panel.downloadUnit
        }
    }
}
