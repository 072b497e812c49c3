import QtQuick

// "TAVO设置": theme, launch at login, desktop notifications, version and update check.
ContentBlock {
    id: root

    property var model

    title: "TAVO设置"

    SettingTile {
        theme: root.theme
        title: "主题切换"

        SettingSelect {
            theme: root.theme
            name: "主题切换"
            model: ["浅色模式", "深色模式", "跟随系统"]
            value: root.model.themeIndex
            onChosen: index => root.model.selectTheme(index)
        }
    }

    SettingTile {
        visible: root.model.desktop
        height: visible ? implicitHeight : 0
        theme: root.theme
        title: "开机自启"

        SettingSelect {
            theme: root.theme
            name: "开机自启"
            model: ["开启", "关闭"]
            value: root.model.autoStartOnBoot ? 0 : 1
            onChosen: index => root.model.setAutoStartOnBoot(index === 0)
        }
    }

    SettingTile {
        visible: root.model.desktop
        height: visible ? implicitHeight : 0
        theme: root.theme
        title: "桌面通知"

        SettingSwitch {
            theme: root.theme
            name: "桌面通知"
            value: root.model.notificationsEnabled
            onChosen: value => root.model.setNotificationsEnabled(value)
        }
    }

    SettingTile {
        theme: root.theme
        title: "检查更新"

        CheckUpdateButton {
            theme: root.theme
            version: root.model.appVersion
            hasUpdate: root.model.hasUpdate
            onClicked: root.model.checkUpdate()
        }
    }
}
