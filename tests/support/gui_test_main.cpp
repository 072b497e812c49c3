// Test entry point for the window, tray and theme parts: a QApplication (offscreen in ctest).
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Also when ctest lists the tests (no test environment then).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
