import QtQuick
import QtQuick.Controls

// A text field for secrets: hidden text by default, and (through the app's password-field
// accessibility) only the mask reaches screen readers and other accessibility clients, even
// while the text is hidden on screen. Set `passwordField: false` for an ordinary field.
TextField {
    property bool passwordField: true
    // The name for accessibility clients (Qt Quick drops `Accessible.name` of hidden-text fields).
    property string accessibleName: ""

    echoMode: passwordField ? TextInput.Password : TextInput.Normal
}
