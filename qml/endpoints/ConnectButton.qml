import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// The round connect button: "连接" in blue, "连接中"/"断开中" with a pulsing halo and a circling
// arc, a check mark once authenticated, "断开" in green while connected. Never disabled.
AbstractButton {
    id: root

    // The ControlPanelModel.
    property var panel
    property bool active: false
    readonly property bool circling: panel.circling
    readonly property bool animating: active && (circling || panel.checkMark)

    signal tapped()

    // The focus ring's shape.
    readonly property real radius: width / 2

    width: 76
    height: 76

    Accessible.role: Accessible.Button
    Accessible.name: panel.checkMark ? "连接中" : panel.label
    Accessible.onPressAction: tapped()
    onClicked: tapped()

    // Three soft halo circles pulsing outwards while an attempt is under way.
    Repeater {
        model: 3

        Rectangle {
            id: halo
            required property int index
            anchors.centerIn: parent
            width: root.width
            height: width
            radius: width / 2
            color: "#525FEE"
            opacity: 0
            visible: root.circling || root.panel.checkMark

            SequentialAnimation {
                running: root.active && root.circling
                loops: Animation.Infinite
                onStopped: { halo.width = root.width; halo.opacity = 0 }
                PauseAnimation { duration: halo.index * 500 }
                ParallelAnimation {
                    NumberAnimation { target: halo; property: "width"; from: root.width; to: root.width + 36; duration: 1500; easing.type: Easing.OutCubic }
                    NumberAnimation { target: halo; property: "opacity"; from: 0.28; to: 0; duration: 1500 }
                }
            }
        }
    }

    // The glowing arc with a bright head circling at a radius of 42 px; it widens and fades out
    // once authenticated.
    Canvas {
        id: arc
        anchors.centerIn: parent
        width: 92
        height: 92
        visible: opacity > 0
        opacity: root.circling ? 1 : 0
        scale: root.panel.checkMark ? 1.25 : 1
        Behavior on opacity { NumberAnimation { duration: 400 } }
        Behavior on scale { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const c = width / 2, r = 42, steps = 24
            ctx.lineWidth = 3
            ctx.lineCap = "round"
            for (let i = 0; i < steps; ++i) {
                const a0 = -Math.PI / 2 + i * (Math.PI / steps)
                ctx.strokeStyle = Qt.rgba(0.38, 0.84, 1, (i + 1) / steps)
                ctx.beginPath()
                ctx.arc(c, c, r, a0, a0 + Math.PI / steps + 0.02)
                ctx.stroke()
            }
            ctx.fillStyle = "white"
            ctx.beginPath()
            ctx.arc(c, c + r, 3, 0, 2 * Math.PI)
            ctx.fill()
        }

        RotationAnimation on rotation {
            running: root.active && root.circling
            from: 0
            to: 360
            duration: 1200
            loops: Animation.Infinite
        }
    }

    // A fading ring while the pointer is over the button.
    Rectangle {
        anchors.centerIn: parent
        width: root.width + 10
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: face.gradientEnd
        opacity: hover.hovered ? 0.5 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    Rectangle {
        id: face
        readonly property color gradientStart: root.panel.green ? "#00CC33" : "#525FEE"
        readonly property color gradientEnd: root.panel.green ? "#61FFDA" : "#61D5FF"
        anchors.fill: parent
        radius: width / 2
        scale: root.down ? 0.93 : 1
        Behavior on scale { SpringAnimation { spring: 4; damping: 0.3 } }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: face.gradientStart }
            GradientStop { position: 1; color: face.gradientEnd }
        }

        // Brighter under the pointer.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: hover.hovered ? 0.15 : 0
        }

        Text {
            id: label
            anchors.centerIn: parent
            text: root.panel.label
            textFormat: Text.PlainText
            visible: !root.panel.checkMark
            color: "white"
            font.pixelSize: 16
            font.bold: true
            SequentialAnimation on opacity {
                running: root.active && root.circling
                loops: Animation.Infinite
                onStopped: label.opacity = 1
                NumberAnimation { to: 0.55; duration: 700 }
                NumberAnimation { to: 1; duration: 700 }
            }
        }

        IconImage {
            anchors.centerIn: parent
            width: 34
            height: 34
            sourceSize: Qt.size(34, 34)
            source: "qrc:/assets/icons/check.svg"
            color: "white"
            visible: root.panel.checkMark
            scale: root.panel.checkMark ? 1 : 0.2
            Behavior on scale { SpringAnimation { spring: 5; damping: 0.25 } }
        }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
}
