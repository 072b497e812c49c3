import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Tavo.Shell

// The endpoint list could not be loaded: the failure's description and "重试".
Column {
    id: root

    property var theme
    property string message

    signal retry()

    spacing: 12
    width: Math.min(parent ? parent.width - 48 : 400, 420)

    IconImage {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 64
        height: 64
        sourceSize: Qt.size(64, 64)
        source: "qrc:/assets/icons/error.svg"
        color: root.theme.colors.error
    }
    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "加载失败"
        font.pixelSize: 18
        font.bold: true
        color: root.theme.colors.onSurface
    }
    Label {
        width: parent.width
        text: root.message
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: root.theme.colors.onSurfaceVariant
    }
    RaisedButton {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "重试"
        Accessible.name: text
        Accessible.onPressAction: clicked()
        onClicked: root.retry()
    }
}
