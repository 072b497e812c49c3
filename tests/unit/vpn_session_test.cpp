// The session owner and the adapter without a gateway: a worker that cannot load the library, the
// adapter's guards, the progress entry points, the command pipe writer and the result table.

#include "core/vpn/adapters/vpn_adapter_desktop.h"
#include "core/vpn/data/platform/desktop/cmd_pipe_writer.h"
#include "core/vpn/data/platform/desktop/daemon/blocking_call.h"
#include "core/vpn/data/platform/desktop/daemon/blocking_call_threads.h"
#include "core/vpn/data/platform/desktop/session/openconnect_session.h"
#include "core/vpn/data/platform/desktop/session/progress_listener.h"
#include "core/vpn/data/platform/desktop/worker/openconnect_worker_linux.h"
#include "core/vpn/mappers/vpn_error_mapper.h"
#include "support/recording_host_channel.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace tavo::vpn {
namespace {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

struct Published {
    std::vector<VpnState> states;
    std::vector<VpnException> errors;
};

std::unique_ptr<VpnAdapterDesktop> adapterFor(const QString& library, Published& published) {
    OpenConnectSessionOptions options;
    options.daemonChannel = std::make_shared<test::RecordingHostChannel>();
    options.libraryName = library;
    auto adapter = std::make_unique<VpnAdapterDesktop>(std::make_unique<OpenConnectSession>(options));
    QObject::connect(adapter.get(), &VpnAdapter::stateStream, [&](VpnState s) { published.states.push_back(s); });
    QObject::connect(adapter.get(), &VpnAdapter::errorStream,
                     [&](const VpnException& e) { published.errors.push_back(e); });
    return adapter;
}

TEST(OpenConnectSessionTest, AMissingLibraryEndsTheAttemptInError) {
    Published published;
    auto adapter = adapterFor(QStringLiteral("libopenconnect-missing.so.5"), published);
    test::wait(adapter->connect(VpnConfig{.serverUrl = QStringLiteral("https://127.0.0.1:1/")}));
    ASSERT_TRUE(waitUntil([&] { return !adapter->session().hasWorker(); }));
    ASSERT_EQ(published.errors.size(), 1u);
    EXPECT_EQ(published.errors[0].code(), QStringLiteral("serviceUnavailable"));
    EXPECT_EQ(published.errors[0].message(), QStringLiteral("加载OpenConnect库失败"));
    EXPECT_TRUE(published.errors[0].details()->contains(QStringLiteral("libopenconnect-missing.so.5")));
    // The worker ends without idle and without an abnormal-end event: the owner stays in error.
    EXPECT_EQ(published.states, std::vector<VpnState>{VpnState::error});
    EXPECT_EQ(adapter->session().currentState(), VpnState::error);

    // A new attempt is accepted from the error state.
    test::wait(adapter->connect(VpnConfig{.serverUrl = QStringLiteral("https://127.0.0.1:1/")}));
    ASSERT_TRUE(waitUntil([&] { return !adapter->session().hasWorker(); }));
    EXPECT_EQ(published.errors.size(), 2u);
    test::wait(adapter->dispose());
}

TEST(OpenConnectSessionTest, StopWithoutAWorkerSettlesInIdle) {
    Published published;
    auto adapter = adapterFor(QStringLiteral("libopenconnect-missing.so.5"), published);
    test::wait(adapter->session().stop());
    EXPECT_TRUE(published.states.empty()); // already idle: nothing published
    test::wait(adapter->connect(VpnConfig{}));
    ASSERT_TRUE(waitUntil([&] { return !adapter->session().hasWorker(); }));
    test::wait(adapter->session().stop());
    EXPECT_EQ(published.states, (std::vector<VpnState>{VpnState::error, VpnState::idle}));
    // The adapter's disconnect does nothing while idle; getSessionInfo never has a session.
    test::wait(adapter->disconnect());
    EXPECT_EQ(test::wait(adapter->getSessionInfo()), std::nullopt);
    test::wait(adapter->dispose());
}

TEST(OpenConnectSessionTest, DisposedStreamsPublishNothing) {
    Published published;
    auto adapter = adapterFor(QStringLiteral("libopenconnect-missing.so.5"), published);
    test::wait(adapter->dispose());
    test::wait(adapter->session().start(VpnConfig{}));
    ASSERT_TRUE(waitUntil([&] { return !adapter->session().hasWorker(); }));
    EXPECT_TRUE(published.states.empty());
    EXPECT_TRUE(published.errors.empty());
    EXPECT_EQ(adapter->session().currentState(), VpnState::error);
}

// The threads of this process, from the kernel's point of view.
int threadCount() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// A daemon whose "stopNetworkMonitoring" blocks until released: the worker of a failed attempt
// (the real library, a gateway address where nobody listens) stays in its clean-up meanwhile.
// It owns the adapter, so a check that fails and ends the test early lets the worker go before
// the adapter's end waits for it.
class HeldWorker {
public:
    HeldWorker() {
        channel_->answer(QStringLiteral("stopNetworkMonitoring"), [this](const QVariantMap&) {
            std::unique_lock lock(mutex_);
            ++held_;
            released_.wait(lock, [this] { return open_; });
            return QVariant();
        });
        OpenConnectSessionOptions options;
        options.daemonChannel = channel_;
        adapter_ = std::make_unique<VpnAdapterDesktop>(std::make_unique<OpenConnectSession>(options));
    }
    ~HeldWorker() {
        release();
        joinReleaser();
        adapter_.reset();
    }

    VpnAdapterDesktop& adapter() { return *adapter_; }
    // Ends the adapter, which waits for its worker.
    void destroyAdapter() { adapter_.reset(); }

    bool waitUntilHeld(int count) {
        return waitUntil(
            [&] {
                std::lock_guard lock(mutex_);
                return held_ >= count;
            },
            15000);
    }
    // Lets the held worker go after `delay`, from another thread.
    void releaseAfter(std::chrono::milliseconds delay) {
        releaser_ = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            release();
        });
    }
    void joinReleaser() {
        if (releaser_.joinable())
            releaser_.join();
    }

private:
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }

    std::shared_ptr<test::RecordingHostChannel> channel_ = std::make_shared<test::RecordingHostChannel>();
    std::mutex mutex_;
    std::condition_variable released_;
    int held_ = 0;
    bool open_ = false;
    std::thread releaser_;
    std::unique_ptr<VpnAdapterDesktop> adapter_;
};

const VpnConfig kNobodyListens{.serverUrl = QStringLiteral("https://127.0.0.1:1/"), .disableDtls = true};

TEST(OpenConnectSessionThreadsTest, ADestroyedSessionWaitsForItsWorker) {
    const int before = threadCount();
    HeldWorker held;
    test::wait(held.adapter().connect(kNobodyListens));
    ASSERT_TRUE(held.waitUntilHeld(1));
    EXPECT_EQ(threadCount(), before + 1);

    held.releaseAfter(std::chrono::milliseconds(300));
    held.destroyAdapter();
    // Joined, not left running behind the session's back: at most the releasing thread is left.
    EXPECT_LE(threadCount(), before + 1);
}

TEST(OpenConnectSessionThreadsTest, AReplacedWorkerIsJoinedWithoutBlockingTheEventLoop) {
    HeldWorker held;
    VpnAdapterDesktop& adapter = held.adapter();
    test::wait(adapter.connect(kNobodyListens));
    ASSERT_TRUE(held.waitUntilHeld(1));
    ASSERT_EQ(adapter.session().currentState(), VpnState::idle); // the attempt has ended

    const int before = threadCount();
    bool loopRan = false;
    QTimer::singleShot(50, [&] { loopRan = true; });
    held.releaseAfter(std::chrono::milliseconds(300));
    // The new attempt starts once the old worker has ended; the event loop runs meanwhile.
    test::wait(adapter.session().start(kNobodyListens));
    EXPECT_TRUE(loopRan);
    held.joinReleaser();
    BlockingCallThreads::instance().waitForAll(); // the thread that joined the old worker
    // The old worker is gone, the new one took its place. A joined thread leaves the process's
    // thread count a moment after the join returns (the kernel reaps it after waking the joiner).
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= before; })) << threadCount() << " > " << before;
    ASSERT_TRUE(waitUntil([&] { return !adapter.session().hasWorker(); }));
    test::wait(adapter.dispose());
}

TEST(BlockingCallThreadsTest, CallsAreJoinedNeverLeftRunning) {
    const int before = threadCount();
    std::atomic<int> done = 0;
    for (int i = 0; i < 3; ++i) {
        auto call = [&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ++done;
        };
        runBlocking(call);
    }
    EXPECT_EQ(BlockingCallThreads::instance().pending(), 3u);
    BlockingCallThreads::instance().waitForAll();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(BlockingCallThreads::instance().pending(), 0u);
    // Joined threads leave the thread count a moment after the join returns (see above).
    EXPECT_TRUE(waitUntil([&] { return threadCount() == before; })) << threadCount() << " != " << before;
    QCoreApplication::processEvents(); // the awaiting coroutines finish
}

TEST(VpnErrorMapperTest, CodeIsTheMemberNameAndTheMessageIsTrimmed) {
    const VpnException e = VpnErrorMapper::toException(
        VpnErrorEvent{VpnErrorCode::networkError, QStringLiteral("  网络连接已断开\n"), QStringLiteral("d")});
    EXPECT_EQ(e.code(), QStringLiteral("networkError"));
    EXPECT_EQ(e.message(), QStringLiteral("网络连接已断开"));
    EXPECT_EQ(e.details(), QStringLiteral("d"));
    EXPECT_EQ(e.stackTrace(), std::nullopt);
}

TEST(WorkerResultTest, Classification) {
    const std::vector<std::pair<int, std::optional<VpnErrorCode>>> cases{
        {0, std::nullopt},
        {1, VpnErrorCode::userCancelled},
        {-EINTR, VpnErrorCode::userCancelled},
        {-ENETUNREACH, VpnErrorCode::networkError},
        {-ECONNREFUSED, VpnErrorCode::networkError},
        {-EHOSTUNREACH, VpnErrorCode::networkError},
        {-ETIMEDOUT, VpnErrorCode::timeout},
        {-EPIPE, VpnErrorCode::serverDisconnected},
        {-ECONNRESET, VpnErrorCode::serverDisconnected},
        {-EINVAL, VpnErrorCode::invalidConfig},
        {-EIO, VpnErrorCode::connectionFailed},
        {-EPERM, VpnErrorCode::authFailed},
        {-53, VpnErrorCode::unknown},
    };
    for (const auto& [result, code] : cases)
        EXPECT_EQ(OpenConnectWorkerLinux::classifyResult(result), code) << result;
}

TEST(CmdPipeWriterTest, WritesOneCommandByte) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    EXPECT_EQ(CmdPipeWriter::instance().sendStats(ends[1]), 1);
    EXPECT_EQ(CmdPipeWriter::instance().sendCancel(ends[1]), 1);
    char bytes[4] = {};
    EXPECT_EQ(read(ends[0], bytes, sizeof(bytes)), 2);
    EXPECT_EQ(std::string(bytes, 2), "sx");

    // No descriptor: nothing is attempted. A pipe whose reader is gone: -1, and the process lives.
    EXPECT_EQ(CmdPipeWriter::instance().sendStats(-1), -1);
    close(ends[0]);
    EXPECT_EQ(CmdPipeWriter::instance().sendCancel(ends[1]), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
}

TEST(ProgressListenerTest, CallsFromAnotherThreadArriveInOrderAndLateOnesAreFreed) {
    QObject receiver;
    std::vector<std::pair<int, std::string>> relayed;
    std::vector<std::string> freed;
    auto listener = std::make_unique<ProgressListener>(
        &receiver,
        [&](int level, char* message) {
            relayed.emplace_back(level, message);
            free(message);
        },
        [&](char* message) {
            freed.emplace_back(message);
            free(message);
        });
    auto entry = reinterpret_cast<void (*)(int, char*)>(listener->address());
    std::thread([entry] {
        for (int i = 0; i < 50; ++i)
            entry(i % 4, strdup(std::to_string(i).c_str()));
        entry(1, nullptr);
    }).join();
    ASSERT_TRUE(waitUntil([&] { return relayed.size() == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(relayed[static_cast<size_t>(i)], std::make_pair(i % 4, std::to_string(i)));

    // Queued when the listener closes, or arriving afterwards: freed, never relayed.
    entry(1, strdup("queued"));
    listener.reset();
    entry(1, strdup("late"));
    QCoreApplication::processEvents();
    EXPECT_EQ(relayed.size(), 50u);
    EXPECT_EQ(freed, (std::vector<std::string>{"late", "queued"}));
}

TEST(ProgressListenerTest, ACallDroppedWithItsReceiverStillFreesItsMessage) {
    auto receiver = std::make_unique<QObject>();
    std::vector<std::string> freed;
    ProgressListener listener(
        receiver.get(),
        [](int, char* message) {
            free(message);
            ADD_FAILURE() << "relayed to a receiver that is gone";
        },
        [&](char* message) {
            freed.emplace_back(message);
            free(message);
        });
    auto entry = reinterpret_cast<void (*)(int, char*)>(listener.address());
    entry(1, strdup("queued"));
    receiver.reset(); // the queued call goes with its receiver, unrun
    QCoreApplication::processEvents();
    EXPECT_EQ(freed, std::vector<std::string>{"queued"});
}

} // namespace
} // namespace tavo::vpn
