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

    // The whole log as one read-only text: selected and copied across entries with the pointer
    // or the keyboard (Shift+arrows, Ctrl+A, Ctrl+C) and the context menu.
    Flickable {
        id: list

        readonly property bool nearTop: contentY - originY <= 24

        function scrollToTop(duration) {
            follow.stop()
            follow.duration = duration
            follow.from = contentY
            follow.to = originY
            follow.start()
        }

        // Keeps the keyboard's caret in view; at the top again means following again.
        function showCaret() {
            const caret = log.cursorRectangle
            if (caret.y < contentY)
                contentY = caret.y
            else if (caret.y + caret.height > contentY + height)
                contentY = caret.y + caret.height - height
            root.atLatest = nearTop
        }

        anchors.fill: parent
        visible: entries.status === "data" && entries.count > 0
        contentWidth: width
        contentHeight: log.height
        // Scrollable even while the log is shorter than the view.
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        TextArea {
            id: log

            // The focus ring goes round the visible part, and only for focus from the keyboard
            // (a click also focuses the text, to copy what it selects).
            readonly property bool visualFocus: activeFocus
                && (focusReason === Qt.TabFocusReason || focusReason === Qt.BacktabFocusReason)
            readonly property Item focusFrame: list

            width: list.width
            padding: 0
            leftPadding: 24
            rightPadding: 24
            background: null
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            persistentSelection: true
            activeFocusOnTab: true
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            color: root.app.theme.colors.onSurface
            selectionColor: root.app.theme.colors.primary
            selectedTextColor: root.app.theme.colors.onPrimary
            font.family: root.app.theme.fontFamily
            font.pixelSize: 14
            Accessible.role: Accessible.EditableText
            Accessible.readOnly: true
            Accessible.name: "日志"
            // Once the text area has set up its own (empty) text, which would replace the rows.
            Component.onCompleted: rows.document = textDocument
            // Entering the log while it follows the newest entry starts there (new entries put
            // the caret behind them).
            onActiveFocusChanged: if (activeFocus && selectedText.length === 0 && root.atLatest) cursorPosition = 0

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
                    menu.popup(log, log.cursorRectangle.x, log.cursorRectangle.y + log.cursorRectangle.height)
                    // Opened from the keyboard: its first entry is the current one.
                    menu.currentIndex = 0
                    event.accepted = true
                    return
                }
                // After the text area has moved its caret.
                Qt.callLater(list.showCaret)
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: eventPoint => menu.popup()
            }

            Menu {
                id: menu

                // Qt's own texts for these actions, in the toolkit's translation.
                function toolkitText(source, fallback) {
                    const text = qsTranslate("QWidgetTextControl", source)
                    return text === source ? fallback : text.replace(/\(&.\)|&/g, "")
                }

                MenuItem {
                    text: menu.toolkitText("&Copy", "复制")
                    enabled: log.selectedText.length > 0
                    Accessible.name: text
                    Accessible.onPressAction: triggered()
                    onTriggered: log.copy()
                }
                MenuItem {
                    text: menu.toolkitText("Select All", "全选")
                    Accessible.name: text
                    Accessible.onPressAction: triggered()
                    onTriggered: log.selectAll()
                }
            }
        }

        ActivityDocument {
            id: rows
            model: entries
            labelColor: root.app.theme.colors.secondaryText
            dividerColor: root.app.theme.colors.divider
            // New entries above a view that stays put: it moves down by them.
            onRowsInsertedAtTop: count => {
                if (!root.atLatest)
                    list.contentY += log.positionToRectangle(rowPosition(count)).y - log.positionToRectangle(0).y
            }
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
