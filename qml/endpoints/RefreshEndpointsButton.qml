import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Tavo.Shell
import Tavo.Endpoints

// The title bar's refresh button of the endpoints screen: reloads the endpoint list.
ToolButton {
    id: root

    property MyApp app
    readonly property bool wide: Window.window !== null && Window.window.width >= 768

    text: "刷新"
    display: AbstractButton.IconOnly
    icon.source: "qrc:/assets/icons/refresh.svg"
    icon.width: 20
    icon.height: 20
    icon.color: wide ? app.theme.colors.onSurface : "#F7F7F7"
    ToolTip.visible: hovered || visualFocus
    ToolTip.text: text
    Accessible.name: text
    Accessible.onPressAction: clicked()
    onClicked: endpoints.refresh()

    AccessEndpointsPageModel {
        id: endpoints
        accessEndpoints: root.app.accessEndpoints
    }
}
