// The desktop's quit requests reach "onTerminateRequest" on the window-lifecycle channel instead
// of ending the process: SIGTERM, SIGINT and the toolkit's quit request.
#include "platform/window/termination_listener.h"
#include "platform/window/window_lifecycle_channel.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <csignal>

namespace tavo {
namespace {

class Termination : public testing::Test {
protected:
    Termination() {
        channel.setMethodCallHandler([this](const QString& method) -> QCoro::Task<QVariant> {
            calls.append(method);
            co_return QVariant();
        });
    }

    void waitForCalls(int count) {
        QElapsedTimer clock;
        clock.start();
        while (calls.size() < count && clock.elapsed() < 30000)
            test::wait(QCoro::sleepFor(std::chrono::milliseconds(20)));
    }

    WindowLifecycleChannel channel;
    TerminationListener listener{channel};
    QStringList calls;
};

TEST_F(Termination, SigtermAndSigintBecomeTerminateRequests) {
    std::raise(SIGTERM);
    waitForCalls(1);
    std::raise(SIGINT);
    waitForCalls(2);
    EXPECT_EQ(calls, (QStringList{"onTerminateRequest", "onTerminateRequest"}));
}

TEST_F(Termination, ThePlatformsQuitRequestIsRefusedAndBecomesATerminateRequest) {
    // What the platform sends for the session manager's quit; accepting it would end the app.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_FALSE(quit.isAccepted());
    waitForCalls(1);
    EXPECT_EQ(calls, QStringList{"onTerminateRequest"});
}

TEST(WindowLifecycle, CallsWithoutAHandlerAreAnsweredWithNoValue) {
    WindowLifecycleChannel channel;
    EXPECT_FALSE(test::wait(channel.call("onTerminateRequest")).isValid());
}

} // namespace
} // namespace tavo
