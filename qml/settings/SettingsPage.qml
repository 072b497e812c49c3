import QtQuick
import QtQuick.Controls
import Tavo.Shell
import Tavo.Settings

// The settings: the network block and the product block, shown once the settings are known.
Rectangle {
    id: root

    required property MyApp app

    color: "transparent"
    Accessible.role: Accessible.Pane
    Accessible.name: "设置"

    SettingsPageModel {
        id: settings
        settings: root.app.settings
        notificationSetting: root.app.notificationSetting
        versionCheck: root.app.versionCheck
        publicService: root.app.publicService
        desktop: root.app.desktop
        appVersion: root.app.appVersion
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        visible: settings.ready

        Column {
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16
            bottomPadding: 24

            NetworkSettingBlock {
                width: parent.width
                theme: root.app.theme
                model: settings
            }

            TavoSettingBlock {
                width: parent.width
                theme: root.app.theme
                model: settings
                diagnostics: root.app.diagnostics
            }
        }
    }
}
