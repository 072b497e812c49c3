import QtQuick

// A link in running text: reached with Tab, followed with a click, Space or Enter. A plain Text,
// not a control: Qt's controls of this version replace the accessible role they are given with
// their own, and accessibility clients must see a link.
Text {
    id: root

    // A click does not take the focus, so focus here always came from the keyboard.
    readonly property bool visualFocus: activeFocus

    signal clicked()

    textFormat: Text.PlainText
    verticalAlignment: Text.AlignVCenter
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: clicked()
    Keys.onSpacePressed: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.clicked()
    }
}
