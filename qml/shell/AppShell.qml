import QtQuick
import Tavo.Shell
import Tavo.Splash

// Every routed screen with the hosts around it: the navigation shell or a single page, the
// toasts, the confirmation dialog and the quit warning.
Item {
    id: root

    required property MyApp app
    readonly property string screen: app.router.screen

    SplashPage {
        anchors.fill: parent
        visible: root.screen === "SplashPage"
        title: root.app.title
    }

    PagePlaceholder {
        anchors.fill: parent
        visible: title !== ""
        theme: root.app.theme
        title: ({ "AuthPage": "登录", "TermsPage": "用户协议", "PrivacyPage": "隐私协议" })[root.screen] ?? ""
    }

    Loader {
        anchors.fill: parent
        active: root.app.router.inShell
        sourceComponent: MainLayout {
            theme: root.app.theme
            items: root.app.navigationItems
            currentIndex: root.app.router.branchIndex
            onDestinationSelected: index => root.app.router.goBranch(index)
            onThemeSelected: mode => root.app.selectTheme(mode)
        }
    }

    ToastOverlay {
        anchors.fill: parent
        model: root.app.toasts
        theme: root.app.theme
    }

    AppConfirmationDialog {
        controller: root.app.confirmation
        theme: root.app.theme
    }

    VpnActiveWarningDialog {
        controller: root.app.vpnWarning
        theme: root.app.theme
    }
}
