// The main window's wait for its first frame, which start-up awaits before opening the stores:
// it ends with the frame, and a wait that gave up leaves nothing behind for a later frame to
// touch (run under the asan preset, that later frame was a use after free).
#include "app/quick_desktop_window.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// Shows `window` and runs the event loop until it has presented a frame (generous limit).
bool showAndWaitForAFrame(QQuickWindow& window) {
    bool presented = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&presented] { presented = true; });
    window.resize(200, 200);
    window.show();
    return QTest::qWaitFor([&presented] { return presented; }, 30000);
}

TEST(QuickDesktopWindowFirstFrame, TheWaitEndsWithTheFirstFrameNotWithItsLimit) {
    QQuickWindow window;
    QuickDesktopWindow desktop(window);
    window.resize(200, 200);
    window.show();
    QElapsedTimer clock;
    clock.start();
    test::wait(desktop.firstFrame(10min));
    EXPECT_LT(clock.elapsed(), 60000);
    // Once presented, a later wait is over at once.
    test::wait(desktop.firstFrame(10min));
}

TEST(QuickDesktopWindowFirstFrame, AFrameAfterTheWaitGaveUpIsHarmless) {
    QQuickWindow window;
    QuickDesktopWindow desktop(window);
    test::wait(desktop.firstFrame(1ms)); // never shown: the wait gives up
    ASSERT_TRUE(showAndWaitForAFrame(window));
    QCoreApplication::processEvents(); // delivers the queued first-frame notice
    test::wait(desktop.firstFrame(10min));
}

TEST(QuickDesktopWindowFirstFrame, AWaitEndedTwiceAtOnceResumesOnce) {
    QQuickWindow window;
    QuickDesktopWindow desktop(window);
    int ended = 0;
    auto wait = [](QuickDesktopWindow& waiting, int& count) -> QCoro::Task<void> {
        co_await waiting.firstFrame(10min);
        ++count;
    }(desktop, ended);
    // Two ends before the event loop runs, as the limit and the frame can come on a busy machine.
    Q_EMIT desktop.firstFrameWaitOver();
    Q_EMIT desktop.firstFrameWaitOver();
    ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended > 0; }, 30000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1);
    test::wait(std::move(wait));
}

} // namespace
} // namespace tavo
