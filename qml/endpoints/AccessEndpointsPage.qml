import QtQuick
import QtQuick.Controls
import Tavo.Shell
import Tavo.Endpoints

// The home screen of a signed-in user: the endpoint cards (or the loading, error or empty view)
// with the control panel stacked over the bottom.
Rectangle {
    id: root

    required property MyApp app
    readonly property var theme: app.theme
    // On screen in a shown window: only then do animations and statistics polling run.
    readonly property bool active: visible && Window.window !== null && Window.window.visible

    color: theme.colors.surfaceContainer

    AccessEndpointsPageModel {
        id: page
        accessEndpoints: root.app.accessEndpoints
        vpn: root.app.vpn
        toast: root.app.toast
        confirmation: root.app.confirmation
    }

    Item {
        anchors.fill: parent

        Spinner {
            anchors.centerIn: parent
            visible: page.view === "loading"
            running: visible && root.active
        }

        EndpointsErrorView {
            anchors.centerIn: parent
            visible: page.view === "error"
            theme: root.theme
            message: page.errorText
            onRetry: page.retry()
        }

        EndpointsEmptyView {
            anchors.centerIn: parent
            visible: page.view === "empty"
            theme: root.theme
            onRefresh: page.refresh()
        }

        EndpointGrid {
            anchors.fill: parent
            visible: page.view === "grid"
            theme: root.theme
            pageModel: page
            bottomClearance: panel.height
            active: root.active
        }
    }

    ControlPanel {
        id: panel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        app: root.app
        active: root.active
    }
}
