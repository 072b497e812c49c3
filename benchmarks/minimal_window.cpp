// The baseline of scripts/bench-shell: the smallest Qt Quick app with a window like tavo's — one
// ApplicationWindow with a label, same style and size.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "ApplicationWindow { visible: true; width: 1200; height: 800; title: \"baseline\"\n"
                    "  Label { anchors.centerIn: parent; text: \"TAVO\" } }");
    return engine.rootObjects().isEmpty() ? 1 : QGuiApplication::exec();
}
