// The keeper of the daemon's network monitoring: a daemon that goes away during a session is
// waited for and asked to monitor again; one that does not come back ends the session. The "daemon"
// here is the far end of a real socket pair handed out by a scripted channel.

#include "core/vpn/data/platform/desktop/worker/daemon_monitoring_keeper.h"
#include "platform/platform_exception.h"
#include "support/recording_host_channel.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavo::vpn {
namespace {

using namespace std::chrono_literals;

// Hands out watch connections while it is "running" and keeps the daemon's ends.
class FakeDaemon {
public:
    explicit FakeDaemon(test::RecordingHostChannel& channel) {
        channel.answer(QStringLiteral("daemonOpenWatch"), [this](const QVariantMap&) -> QVariant {
            std::lock_guard lock(mutex_);
            if (!running_)
                throw PlatformException(QStringLiteral("XPC_ERROR"), QStringLiteral("无法与守护进程通信"));
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
                throw PlatformException(QStringLiteral("XPC_ERROR"), QStringLiteral("socketpair"));
            ends_.push_back(pair[0]);
            ++opened_;
            return QVariantMap{{QStringLiteral("fd"), qint64(pair[1])}};
        });
    }
    ~FakeDaemon() { stop(); }

    // The daemon process ends: every connection to it closes.
    void stop() {
        std::lock_guard lock(mutex_);
        running_ = false;
        for (int end : ends_)
            close(end);
        ends_.clear();
    }
    void start() {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    int opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    bool running_ = true;
    std::vector<int> ends_;
    int opened_ = 0;
};

// Counts calls from the keeper's thread and lets the test wait for them.
struct Counter {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(mutex);
            ++count;
            changed.notify_all();
        };
    }
    bool waitFor(int expected, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return count >= expected; });
    }
    int value() {
        std::lock_guard lock(mutex);
        return count;
    }
};

class DaemonMonitoringKeeperTest : public ::testing::Test {
protected:
    std::shared_ptr<test::RecordingHostChannel> channel_ = std::make_shared<test::RecordingHostChannel>();
    FakeDaemon daemon_{*channel_};
    Counter restarts_;
    Counter losses_;
};

TEST_F(DaemonMonitoringKeeperTest, MonitoringIsAskedForAgainFromEachNewDaemon) {
    DaemonMonitoringKeeper keeper(channel_, restarts_.callback(), losses_.callback(), 5s);
    for (int restart = 1; restart <= 2; ++restart) {
        daemon_.stop();
        std::this_thread::sleep_for(300ms); // down for a while, as during a real restart
        daemon_.start();
        ASSERT_TRUE(restarts_.waitFor(restart, 5s)) << "restart " << restart;
    }
    EXPECT_EQ(daemon_.opened(), 3);
    EXPECT_EQ(losses_.value(), 0);
}

TEST_F(DaemonMonitoringKeeperTest, ADaemonThatDoesNotComeBackEndsTheSessionOnce) {
    DaemonMonitoringKeeper keeper(channel_, restarts_.callback(), losses_.callback(), 500ms);
    daemon_.stop();
    ASSERT_TRUE(losses_.waitFor(1, 5s));
    daemon_.start();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(losses_.value(), 1);
    EXPECT_EQ(restarts_.value(), 0);
}

TEST_F(DaemonMonitoringKeeperTest, NothingHappensWhileTheDaemonStaysAndTheKeeperEndsPromptly) {
    const auto started = std::chrono::steady_clock::now();
    {
        DaemonMonitoringKeeper keeper(channel_, restarts_.callback(), losses_.callback(), 5s);
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the destructor waited for the patience";
    EXPECT_EQ(restarts_.value(), 0);
    EXPECT_EQ(losses_.value(), 0);
    EXPECT_EQ(daemon_.opened(), 1);
}

TEST_F(DaemonMonitoringKeeperTest, StoppingWhileWaitingForADaemonReportsNoLoss) {
    {
        DaemonMonitoringKeeper keeper(channel_, restarts_.callback(), losses_.callback(), 5s);
        daemon_.stop();
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(losses_.value(), 0);
    EXPECT_EQ(restarts_.value(), 0);
}

} // namespace
} // namespace tavo::vpn
