import QtQuick

// "网络设置": DTLS on or off.
ContentBlock {
    id: root

    property var model

    title: "网络设置"

    SettingTile {
        theme: root.theme
        title: "DTLS"

        SettingSwitch {
            theme: root.theme
            name: "DTLS"
            value: root.model.dtlsEnabled
            onChosen: value => root.model.setDtlsEnabled(value)
        }
    }
}
