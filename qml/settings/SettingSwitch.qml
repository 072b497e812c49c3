import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A settings switch that shows the stored value and reports the user's choice.
Switch {
    id: root

    property var theme
    property bool value
    property string name
    signal chosen(bool value)

    checked: value
    // A failed change goes back to the stored value.
    onValueChanged: checked = value
    onToggled: chosen(checked)
    Material.accent: theme.dark ? "white" : theme.colors.primary
    Accessible.name: name
    Accessible.onPressAction: { toggle(); toggled() }
    Accessible.onToggleAction: { toggle(); toggled() }
}
