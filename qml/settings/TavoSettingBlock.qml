import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs

// "TAVO设置": theme, launch at login, desktop notifications, version and update check, and the
// diagnostics export (saved through the desktop's file chooser).
ContentBlock {
    id: root

    property var model
    // The diagnostics exporter (DiagnosticsExporter); null hides the export.
    property var diagnostics: null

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

    SettingTile {
        visible: root.diagnostics !== null
        height: visible ? implicitHeight : 0
        theme: root.theme
        title: "诊断信息"

        Button {
            text: "导出诊断信息"
            enabled: root.diagnostics !== null && !root.diagnostics.busy
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: {
                saveDialog.currentFile = root.diagnostics.suggestedFile()
                saveDialog.open()
            }
        }
    }

    FileDialog {
        id: saveDialog
        title: "导出诊断信息"
        fileMode: FileDialog.SaveFile
        nameFilters: ["诊断信息 (*.tar.gz)"]
        defaultSuffix: "tar.gz"
        onAccepted: root.diagnostics.save(selectedFile)
    }
}
