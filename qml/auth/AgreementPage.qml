import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavo.Shell
import Tavo.Auth

// An agreement document from the backend: loading, the failure with "重试", or its text (plain,
// selectable), and "我知道了" back to the sign-in page.
Rectangle {
    id: root

    required property MyApp app
    property string document
    // The document's state holder: the app's user agreement or privacy policy.
    property QtObject notifier
    readonly property var theme: app.theme

    color: theme.colors.scaffoldBackground

    AgreementPageController {
        id: controller
        notifier: root.notifier
        document: root.document
    }

    // After the press has been handled: leaving the route destroys this page.
    function back() { Qt.callLater(root.app.router.go, "/auth") }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            IconButton {
                theme: root.theme
                iconName: "arrow_back"
                tip: "返回"
                iconSize: 22
                onClicked: root.back()
            }
            Label {
                Layout.fillWidth: true
                text: controller.title
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.bold: true
                color: root.theme.colors.onSurface
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Spinner {
                anchors.centerIn: parent
                visible: controller.status === "loading"
                running: visible
            }

            Column {
                anchors.centerIn: parent
                visible: controller.status === "error"
                spacing: 12
                IconImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "qrc:/assets/icons/error.svg"
                    sourceSize: Qt.size(40, 40)
                    color: root.theme.colors.error
                }
                Label {
                    text: "加载失败，请稍后重试"
                    color: root.theme.colors.onSurface
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Button {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "重试"
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    onClicked: controller.retry()
                }
            }

            ScrollView {
                anchors.fill: parent
                anchors.margins: 16
                visible: controller.status === "data"
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                TextEdit {
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: controller.content
                    color: root.theme.colors.onSurface
                    selectionColor: root.theme.colors.primary
                    font.pixelSize: 14
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.document === "terms" ? "用户协议内容" : "隐私政策内容"
                }
            }
        }

        RaisedButton {
            Layout.fillWidth: true
            Layout.margins: 16
            text: "我知道了"
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: root.back()
        }
    }
}
