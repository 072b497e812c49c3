import QtQuick
import QtQuick.Controls
import Tavo.Shell
import Tavo.Account

// Who is signed in, the account actions and the trusted devices; pulling the list down beyond
// its top refreshes both blocks.
Item {
    id: root

    required property MyApp app
    readonly property var theme: app.theme
    readonly property int pullDistance: 64

    AccountPageModel {
        id: page
        account: root.app.account
        auth: root.app.auth
        trustedDevices: root.app.trustedDevices
        vpn: root.app.vpn
        confirmation: root.app.confirmation
    }

    Flickable {
        id: list

        anchors.fill: parent
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        onDragEnded: if (contentY < -root.pullDistance) page.refresh()

        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            width: list.width
            spacing: 16

            AccountInfoCard {
                width: parent.width
                theme: root.theme
                model: page
                onChangePasswordRequested: resetPassword.openEmpty()
            }

            TrustedDevicesCard {
                width: parent.width
                theme: root.theme
                app: root.app
            }
        }
    }

    Spinner {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        running: page.refreshing || list.contentY < -root.pullDistance
        visible: running
        Accessible.name: "正在刷新"
    }

    ResetPasswordDialog {
        id: resetPassword
        app: root.app
        theme: root.theme
    }
}
