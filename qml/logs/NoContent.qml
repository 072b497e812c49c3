import QtQuick
import QtQuick.Controls

// The empty page: a picture and two lines.
Column {
    id: root

    property var theme

    spacing: 8

    Image {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 156
        height: 156
        sourceSize: Qt.size(156, 156)
        source: root.theme.dark ? "qrc:/assets/images/no_content_dark.svg" : "qrc:/assets/images/no_content.svg"
    }

    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "当前暂无内容~"
        font.pixelSize: 16
        color: root.theme.colors.onSurface
    }

    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "当前页面暂无任何内容"
        font.pixelSize: 13
        color: root.theme.colors.secondaryText
    }
}
