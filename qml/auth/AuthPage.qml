import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavo.Shell
import Tavo.Auth

// The sign-in page: the product side and the forms from 768 px up, the small badge above the
// forms below that. Ten quick taps on the logo open the server address dialog.
Rectangle {
    id: root

    required property MyApp app
    readonly property var theme: app.theme
    readonly property bool wide: width >= 768

    color: theme.colors.scaffoldBackground

    SaasConfigController {
        id: saas
        appConfig: root.app.appConfig
    }

    // A tap on any empty area takes the keyboard focus away.
    MouseArea {
        anchors.fill: parent
        onClicked: root.forceActiveFocus()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: root.wide

        Image {
            Layout.fillHeight: true
            Layout.preferredWidth: 4
            Layout.fillWidth: true
            source: root.theme.dark ? "qrc:/assets/images/auth_bg_dark.png" : "qrc:/assets/images/auth_bg.png"
            fillMode: Image.PreserveAspectCrop

            Column {
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 16

                Logo {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 140
                    source: root.theme.dark ? "qrc:/assets/images/tavo_icon_dark.svg" : "qrc:/assets/images/tavo_icon.svg"
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "TAVO零信任移动办公采用第三代智能网络SD-WAN"
                    color: root.theme.colors.onSurface
                    font.pixelSize: 16
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: " ———   为用户提供高效、稳定、安全的远程连接"
                    color: root.theme.colors.secondaryText
                }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.preferredWidth: 6
            Layout.fillWidth: true

            Item {
                id: wideSlot
                anchors.centerIn: parent
                width: Math.min(400, parent.width - 64)
                height: form.implicitHeight
            }
        }
    }

    Flickable {
        anchors.fill: parent
        visible: !root.wide
        contentHeight: narrow.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: narrow
            y: 24
            x: 24
            width: parent.width - 48
            spacing: 24

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96
                height: 96
                radius: 48
                color: root.theme.colors.surfaceContainer

                Logo {
                    anchors.centerIn: parent
                    width: 56
                    source: "qrc:/assets/images/tavo_logo_mini.svg"
                }
            }

            Item {
                id: narrowSlot
                width: parent.width
                height: form.implicitHeight
            }
        }
    }

    // One form set, moved between the layouts: what was typed survives a resize.
    AuthForm {
        id: form
        app: root.app
        parent: root.wide ? wideSlot : narrowSlot
        width: parent.width
    }

    SaasConfigDialog {
        theme: root.theme
        controller: saas
    }

    component Logo: Image {
        fillMode: Image.PreserveAspectFit
        sourceSize.width: width * 2
        // A button to accessibility clients: it takes presses (the hidden tap handler).
        Accessible.role: Accessible.Button
        Accessible.name: "TAVO零信任标志"
        Accessible.onPressAction: saas.tapLogo()

        TapHandler {
            onTapped: saas.tapLogo()
        }
    }
}
