import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tavo.Shell

// The app's one window. Its content appears once the user interface has started (the window
// itself is shown earlier, while the stores open).
ApplicationWindow {
    id: window

    required property MyApp app

    visible: false
    width: 1200
    height: 800
    color: app.theme.colors.surface
    font.family: app.theme.fontFamily
    Material.theme: app.theme.dark ? Material.Dark : Material.Light
    Material.primary: app.theme.colors.primary
    Material.accent: app.theme.colors.primary
    Material.background: app.theme.colors.surface
    Material.foreground: app.theme.colors.onSurface

    Loader {
        anchors.fill: parent
        active: window.app.started
        sourceComponent: AppShell {
            app: window.app
        }
    }
}
