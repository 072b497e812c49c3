import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Tavo.Shell
import Tavo.Logs

// The activity log, newest entry at the top. The view follows new entries while it is at the
// newest one; once the user scrolls away it stays put and offers "回到最新".
Rectangle {
    id: root

    required property MyApp app
    // Whether the view keeps itself at the newest entry.
    property bool atLatest: true

    color: "transparent"
    Accessible.role: Accessible.Pane
    Accessible.name: "日志"

    ActivityListModel {
        id: entries
        activities: root.app.activities
        dark: root.app.theme.dark
    }

    Spinner {
        anchors.centerIn: parent
        visible: entries.status === "loading"
        running: visible
    }

    Column {
        anchors.centerIn: parent
        visible: entries.status === "error"
        spacing: 12

        IconImage {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
            sourceSize: Qt.size(48, 48)
            source: "qrc:/assets/icons/error.svg"
            color: "red"
        }
        Label {
            text: "加载失败: " + entries.errorText
            textFormat: Text.PlainText
            color: root.app.theme.colors.onSurface
        }
    }

    NoContent {
        anchors.centerIn: parent
        visible: entries.status === "data" && entries.count === 0
        theme: root.app.theme
    }

    ListView {
        id: list

        readonly property bool nearTop: contentY - originY <= 24

        function scrollToTop(duration) {
            follow.stop()
            follow.duration = duration
            follow.from = contentY
            follow.to = originY
            follow.start()
        }

        anchors.fill: parent
        visible: entries.status === "data" && entries.count > 0
        model: entries
        cacheBuffer: 500
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        delegate: ActivityItemTile {
            required property int index
            width: ListView.view.width
            theme: root.app.theme
            showDivider: index < entries.count - 1
        }

        onContentYChanged: if (moving && !follow.running && !nearTop) root.atLatest = false
        onMovementEnded: if (nearTop) root.atLatest = true

        NumberAnimation {
            id: follow
            target: list
            property: "contentY"
            easing.type: Easing.OutCubic
        }
    }

    Connections {
        target: entries
        function onCountChanged() { root.followNewest(300) }
    }
    onAtLatestChanged: followNewest(300)

    function followNewest(duration) {
        if (atLatest && entries.count > 0 && !follow.running)
            Qt.callLater(list.scrollToTop, duration)
    }

    RaisedButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 24
        visible: !root.atLatest && list.visible
        text: "回到最新"
        icon.source: "qrc:/assets/icons/arrow_upward.svg"
        Accessible.name: text
        Accessible.onPressAction: clicked()
        onClicked: {
            list.scrollToTop(220)
            root.atLatest = true
        }
    }
}
