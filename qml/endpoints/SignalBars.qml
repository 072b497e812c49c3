import QtQuick

// Five bars, 5 to 17 px high: the first `level` lit in the level's colour, the rest in the same
// colour at the theme's unlit opacity.
Row {
    id: root

    property int level: 0
    property var cardTheme
    readonly property color levelColor: cardTheme["level" + level + "Color"]

    spacing: 2
    height: 17

    Accessible.role: Accessible.StaticText
    Accessible.name: "信号 " + level + "/5"

    Repeater {
        model: 5

        Rectangle {
            required property int index
            anchors.bottom: parent.bottom
            width: 3
            height: 5 + 3 * index
            radius: 1
            color: root.levelColor
            opacity: index < root.level ? 1 : root.cardTheme.unlitOpacity
        }
    }
}
