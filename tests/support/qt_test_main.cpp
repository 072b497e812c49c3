// Test entry point: a QCoreApplication exists for the whole run, so timers, queued signals and
// coroutines resumed from the event loop work inside tests.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
