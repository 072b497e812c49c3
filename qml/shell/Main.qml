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

    // Made only while shown, so that its picture does not stay in memory for the rest of the run;
    // it goes once the shell below shows its own, which then holds the same picture.
    Loader {
        anchors.fill: parent
        active: !window.app.started || shell.status !== Loader.Ready
        sourceComponent: SplashPage {
            title: window.title
        }
    }

    // Loaded by address rather than named as a type: the screens' types are then resolved when
    // the user interface starts, after the window's first frame instead of before it.
    Loader {
        id: shell

        anchors.fill: parent
        active: window.app.started
        Component.onCompleted: setSource(Qt.resolvedUrl("AppShell.qml"), { app: window.app })
    }

    FocusRing {
        window: window
    }
}
