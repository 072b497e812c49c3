import QtQuick
import Tavo.Shell
import Tavo.Endpoints

// The strip at the bottom of the endpoints screen: the connect button and, while connected, the
// status card with the live speeds beside it.
Item {
    id: root

    property MyApp app
    // On screen in a shown window: animations and statistics polling run only then.
    property bool active: false

    height: 124

    ControlPanelModel {
        id: panel
        vpn: root.app.vpn
        vpnAdapter: root.app.vpnAdapter
        accessEndpoints: root.app.accessEndpoints
        toast: root.app.toast
        active: root.active
    }

    ConnectButton {
        id: button
        anchors.left: parent.left
        anchors.leftMargin: 48
        anchors.verticalCenter: parent.verticalCenter
        panel: panel
        active: root.active
        onTapped: panel.tapConnect()
    }

    ConnectStatusCard {
        anchors.left: button.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        z: -1
        theme: root.app.theme
        panel: panel
        shown: panel.connected
        startWidth: button.width / 2
    }
}
