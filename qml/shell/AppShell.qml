import QtQuick
import Tavo.Shell
import Tavo.Splash
import Tavo.Auth
import Tavo.Endpoints
import Tavo.Logs
import Tavo.Account
import Tavo.Settings

// Every routed screen with the hosts around it: the navigation shell or a single page, the
// toasts, the confirmation dialog and the quit warning.
Item {
    id: root

    required property MyApp app
    readonly property string screen: app.router.screen

    // Made only while shown: its picture is large and is not needed once the splash is left.
    Loader {
        anchors.fill: parent
        active: root.screen === "SplashPage"
        sourceComponent: SplashPage {
            title: root.app.title
        }
    }

    // The sign-in page stays while one of its agreement pages is shown on top of it, so that
    // what was typed is still there on the way back.
    Loader {
        anchors.fill: parent
        active: ["AuthPage", "TermsPage", "PrivacyPage"].includes(root.screen)
        visible: root.screen === "AuthPage"
        sourceComponent: authPage
    }

    // The agreement pages, made while their route is shown.
    Loader {
        anchors.fill: parent
        active: root.screen === "TermsPage" || root.screen === "PrivacyPage"
        sourceComponent: root.screen === "TermsPage" ? termsPage : privacyPage
    }

    Component {
        id: authPage
        AuthPage { app: root.app }
    }
    Component {
        id: termsPage
        TermsPage { app: root.app }
    }
    Component {
        id: privacyPage
        PrivacyPage { app: root.app }
    }

    Loader {
        anchors.fill: parent
        active: root.app.router.inShell
        sourceComponent: MainLayout {
            theme: root.app.theme
            items: root.app.navigationItems
            currentIndex: root.app.router.branchIndex
            pages: [endpointsPage, logsPage, accountPage, settingsPage]
            titleActions: ({ "access-endpoints": refreshEndpointsButton, "log": clearLogsButton })
            darkSelected: root.app.darkSelected
            onDestinationSelected: index => root.app.router.goBranch(index)
            onThemeSelected: mode => root.app.selectTheme(mode)
        }
    }

    Component {
        id: endpointsPage
        AccessEndpointsPage { app: root.app }
    }
    Component {
        id: refreshEndpointsButton
        RefreshEndpointsButton { app: root.app }
    }
    Component {
        id: logsPage
        LogsPage { app: root.app }
    }
    Component {
        id: clearLogsButton
        ClearLogsButton { app: root.app }
    }
    Component {
        id: accountPage
        AccountPage { app: root.app }
    }
    Component {
        id: settingsPage
        SettingsPage { app: root.app }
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

    UpgradeDialogView {
        controller: root.app.upgradeDialog
        theme: root.app.theme
    }
}
