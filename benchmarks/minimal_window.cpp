// The baseline of scripts/bench-shell: the smallest Qt Quick app with a window like tavo's — one
// ApplicationWindow with a label, same style and size. An argument replaces the label's text, for
// bench-shell's explanatory row (what a Chinese label alone costs); without one the baseline is as
// it always was.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    const QByteArray label = argc > 1 ? QByteArray(argv[1]).replace('"', "") : QByteArray("TAVO");
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "ApplicationWindow { visible: true; width: 1200; height: 800; title: \"baseline\"\n"
                    "  Label { anchors.centerIn: parent; text: \"" + label + "\" } }");
    return engine.rootObjects().isEmpty() ? 1 : QGuiApplication::exec();
}
