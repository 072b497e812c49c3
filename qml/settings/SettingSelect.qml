import QtQuick
import QtQuick.Controls

// A settings drop-down that shows the stored choice and reports the user's one.
ComboBox {
    id: root

    property var theme
    property int value: 0
    property string name
    signal chosen(int index)

    implicitWidth: 140
    currentIndex: value
    // The stored value wins after every change (a failed change shows the stored one again).
    onValueChanged: currentIndex = value
    onActivated: index => chosen(index)
    Accessible.name: name
    Accessible.description: displayText
}
