import QtQuick
import QtQuick.Controls.impl

// One speed of the status card: an arrow, the number and "/" + unit.
Row {
    id: root

    property string icon
    // What the arrow means, for screen readers ("上传", "下载").
    property string name
    property color arrowColor
    property var cardTheme
    property string value
    property string unit

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: name + " " + value + "/" + unit

    IconImage {
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        sourceSize: Qt.size(14, 14)
        source: "qrc:/assets/icons/" + root.icon + ".svg"
        color: root.arrowColor
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.value
        textFormat: Text.PlainText
        color: root.cardTheme.speedValueColor
        font.pixelSize: 15
        font.bold: true
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "/" + root.unit
        textFormat: Text.PlainText
        color: root.cardTheme.speedUnitColor
        font.pixelSize: 12
    }
}
