// Qt Quick Test entry point for the screens: every screen module is linked in statically.
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Tavo_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_EndpointsPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_LogsPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_SettingsPlugin)

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(shell_layout, Setup)

#include "quick_test_main.moc"
