// Test entry point: a QCoreApplication exists for the whole run, so timers, queued signals and
// coroutines resumed from the event loop work inside tests.
#include "support/qt_test_main.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A run in which every test skipped itself (a program run without what its tests need) tells
    // ctest so by its exit code; a run with a failure never does.
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0)
        return tavo::test::kAllTestsSkipped;
    return result;
}
