import QtQuick
import QtQuick.Controls

// The caption above a form field.
Label {
    property var theme

    color: theme.colors.secondaryText
    font.pixelSize: 13
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
