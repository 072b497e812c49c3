pragma Singleton
import QtQuick

// The geometry rules of the navigation shell.
QtObject {
    readonly property int desktopMinWidth: 768

    function isDesktopWidth(width) {
        return width >= desktopMinWidth
    }
}
