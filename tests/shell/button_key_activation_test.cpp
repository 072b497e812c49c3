// Enter and Return on the focused control of a real Qt Quick window: a button is clicked as by
// Space, everything else keeps its own handling of the key.
#include "app/shell/button_key_activation.h"

#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

class ButtonKeys : public ::testing::Test {
protected:
    // Two buttons, one of them disabled, and a text field; each control counts its activations in
    // a property the tests read.
    void SetUp() override {
        engine.loadData(R"(
            import QtQuick
            import QtQuick.Controls
            Window {
                width: 200; height: 200; visible: true
                Column {
                    Button { objectName: "button"; property int clicks: 0; onClicked: clicks++ }
                    Button { objectName: "disabled"; enabled: false; property int clicks: 0; onClicked: clicks++ }
                    TextField { objectName: "field"; property int accepts: 0; onAccepted: accepts++ }
                }
            })");
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        // Attached before the window is exposed, so every key click the tests send reaches it.
        new ButtonKeyActivation(*window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, static_cast<Qt::Key>(code), modifiers);
    }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

// Return, keypad Enter and Space each click once. Shift+Return and A do not click. The count is
// taken as a difference because the clicks add up across cases.
TEST_F(ButtonKeys, EnterAndReturnClickAFocusedButton) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 1},
        {Qt::Key_Enter, Qt::KeypadModifier, 1},
        {Qt::Key_Space, Qt::NoModifier, 1},
        {Qt::Key_Return, Qt::ShiftModifier, 0},
        {Qt::Key_A, Qt::NoModifier, 0},
    };
    QQuickItem* button = item("button");
    button->forceActiveFocus(Qt::TabFocusReason);
    for (const auto& c : cases) {
        const int before = button->property("clicks").toInt();
        key(c.key, c.modifiers);
        // The key code is printed so a failure names the failing case.
        EXPECT_EQ(button->property("clicks").toInt() - before, c.clicks) << "key " << c.key;
    }
}

// The text field must still receive Return as accepted, and the button must stay unclicked.
TEST_F(ButtonKeys, OtherControlsKeepTheirOwnEnter) {
    QQuickItem* field = item("field");
    field->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    EXPECT_EQ(field->property("accepts").toInt(), 1);
    EXPECT_EQ(item("button")->property("clicks").toInt(), 0);
}

} // namespace
} // namespace tavo
