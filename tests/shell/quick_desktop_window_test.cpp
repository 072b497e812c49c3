// The main window's wait for its first frame, which start-up awaits before opening the stores:
// it ends with the frame, and a wait that gave up leaves nothing behind for a later frame to
// touch (run under the asan preset, that later frame was a use after free).
#include "app/quick_desktop_window.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSignalSpy>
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

TEST(QuickDesktopWindowFirstFrame, AFrameInTheSameTurnAsTheLimitEndsTheWaitOnce) {
    QQuickWindow window;
    QuickDesktopWindow desktop(window);
    QSignalSpy over(&desktop, &QuickDesktopWindow::firstFrameWaitOver);
    auto wait = desktop.firstFrame(0ms);
    // The frame's notice is queued now; the limit runs out in the same turn of the event loop.
    Q_EMIT window.frameSwapped();
    test::wait(std::move(wait));
    QCoreApplication::processEvents(); // anything still queued reaches the ended wait now
    EXPECT_EQ(over.size(), 1);
}

} // namespace
} // namespace tavo
