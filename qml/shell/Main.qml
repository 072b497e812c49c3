import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tavo.Shell
import Tavo.Splash

// The app's one window. It shows the splash while start-up waits (the stores, the keyring and any
// password prompt of it), and its content once the user interface has started.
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

    SplashPage {
        anchors.fill: parent
        visible: !window.app.started
        title: window.title
    }

    Loader {
        anchors.fill: parent
        active: window.app.started
        sourceComponent: AppShell {
            app: window.app
        }
    }

    FocusRing {
        window: window
    }
}
