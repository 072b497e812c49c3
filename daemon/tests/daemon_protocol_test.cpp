// The daemon's socket as clients meet it: replies that always fit the packet limit, clients that
// send ahead of reading, clients that stop reading, and the one daemon that serves a socket path.

#include "protocol/message_limits.h"
#include "tests/support/daemon_requests.h"
#include "tests/support/netns_fixture.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace tavo::daemon::testing {
namespace {

using namespace std::chrono_literals;

const std::string kInterfaceNameRule = "无效的接口名: ";

class DaemonProtocolTest : public NetnsDaemonTest {};

// configureInterface with an interface name that fails the first rule; the reply's text echoes it.
DaemonRequest invalidNamed(const std::string& name) {
    return configureInterface(name, "10.77.0.2");
}

TEST_F(DaemonProtocolTest, AReplyEchoingALargeRequestStillFitsThePacketLimit) {
    // A name of three-byte characters as long as the request limit allows: the echo would make the
    // reply larger than any client can receive, and a cut inside a character would not decode.
    // The name's longer length prefixes (two fields) take at most four more bytes than an empty name.
    const size_t room = kMaxMessageSize - invalidNamed("").ByteSizeLong() - 4;
    std::string name = "1";
    while (name.size() + 3 <= room)
        name += "名";
    const DaemonRequest request = invalidNamed(name);
    ASSERT_LE(request.ByteSizeLong(), kMaxMessageSize);
    ASSERT_GT(request.ByteSizeLong() + kInterfaceNameRule.size(), kMaxMessageSize);

    const DaemonClientReply answer = call(request);
    ASSERT_TRUE(answer.reply.has_error());
    const std::string& message = answer.reply.error().message();
    EXPECT_EQ(answer.reply.error().code(), 1);
    EXPECT_LE(answer.reply.ByteSizeLong(), kMaxMessageSize);
    EXPECT_EQ(message.rfind(kInterfaceNameRule + "1名名名", 0), 0u) << message.substr(0, 64);
    EXPECT_TRUE(message.ends_with("名…")) << message.substr(message.size() - 16);

    // The connection goes on serving.
    EXPECT_EQ(call(getVersion()).reply.version().pid(), daemon_->pid());
}

// Sends requests on client from another thread until all are sent or the connection fails; counts
// what left so a test can tell when the sender is held up.
class Sender {
public:
    Sender(DaemonClient& client, std::vector<std::string> packets)
        : packets_(std::move(packets)), thread_([this, &client] { run(client); }) {}
    ~Sender() {
        if (thread_.joinable())
            thread_.join();
    }

    // How many requests left once the sender has ended.
    int sentInTheEnd() {
        thread_.join();
        return sent_;
    }

    // Waits until the sender has finished or made no progress for a while (held up by a full socket).
    void waitUntilSettled() {
        int last = -1;
        while (!done_ && sent_ != last) {
            last = sent_;
            std::this_thread::sleep_for(500ms);
        }
    }
    int sent() const { return sent_; }

private:
    void run(DaemonClient& client) {
        try {
            for (const std::string& packet : packets_) {
                client.sendRaw(packet.data(), packet.size());
                ++sent_;
            }
        } catch (const DaemonClientError&) {
            // The daemon closed the connection.
        }
        done_ = true;
    }

    std::vector<std::string> packets_;
    std::atomic<int> sent_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Requests whose replies are about 16 KiB each (the echoed name), numbered so the order shows.
std::vector<std::string> largeReplyRequests(int count) {
    std::vector<std::string> packets;
    for (int i = 0; i < count; ++i)
        packets.push_back(invalidNamed(std::to_string(i) + std::string(16 * 1024, 'x')).SerializeAsString());
    return packets;
}

TEST_F(DaemonProtocolTest, AClientThatSendsAheadOfReadingGetsEveryReplyInOrder) {
    // Far more reply bytes than a socket buffers: the daemon has to wait for the client to read.
    constexpr int kRequests = 64;
    DaemonClient client = daemon_->connect();
    Sender sender(client, largeReplyRequests(kRequests));
    sender.waitUntilSettled();

    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        DaemonClientReply answer;
        ASSERT_NO_THROW(answer = client.receive(10s)) << "after " << sender.sent() << " requests sent";
        EXPECT_EQ(answer.reply.error().message(), kInterfaceNameRule + std::to_string(i) + std::string(16 * 1024, 'x'));
    }
    EXPECT_EQ(sender.sentInTheEnd(), kRequests);
    EXPECT_EQ(client.call(getVersion()).reply.version().pid(), daemon_->pid());
}

TEST_F(DaemonProtocolTest, OnlyAClientThatStopsReadingForLongIsDisconnected) {
    DaemonOptions options;
    options.extraArgs = {"--stalled-client-timeout", "1"};
    DaemonProcess daemon(ns_.get(), options);
    DaemonClient stalled = daemon.connect();
    DaemonClient other = daemon.connect();
    {
        Sender sender(stalled, largeReplyRequests(64));
        sender.waitUntilSettled();
        // While one client leaves its replies unread, the others are served.
        EXPECT_EQ(other.call(getVersion()).reply.version().pid(), daemon.pid());
        EXPECT_TRUE(daemon.waitForLog("客户端长时间未读取回复，连接已关闭 (pid " + std::to_string(getpid()) + ")"));
    } // the sender ends: its connection is closed

    // What was sent before the disconnection can still be read, then the end of the connection.
    int received = 0;
    try {
        for (;;) {
            stalled.receive(5s);
            ++received;
        }
    } catch (const DaemonClientError& error) {
        EXPECT_EQ(error.errnum(), 0) << error.what(); // closed, not timed out
    }
    EXPECT_GT(received, 0);
    EXPECT_LT(received, 64);
    EXPECT_EQ(other.call(getVersion()).reply.version().pid(), daemon.pid());
}

// Clients that ask for tunnel devices and go before taking them: the daemon makes the devices and
// closes them again, each close holding the kernel's network lock for a while. Another client is
// answered long before that work is done, however much of it is queued.
TEST_F(DaemonProtocolTest, TunnelDevicesNobodyTakesKeepNoOtherClientWaiting) {
    using Clock = std::chrono::steady_clock;
    constexpr int kAbandoned = 100;
    const std::string packet = createTunDevice(-1).SerializeAsString();
    const auto start = Clock::now();
    for (int i = 0; i < kAbandoned; ++i) {
        DaemonClient abandoned = daemon_->connect();
        abandoned.sendRaw(packet.data(), packet.size());
    }
    const auto asked = Clock::now();
    DaemonClient another = daemon_->connect();
    EXPECT_EQ(another.call(getVersion()).reply.version().pid(), daemon_->pid());
    const auto answered = Clock::now();

    const auto allDone = [&] {
        int made = 0;
        for (const std::string& line : daemon_->logLines())
            made += line.find("utun 创建成功") != std::string::npos ? 1 : 0;
        return made == kAbandoned && daemon_->openDescriptorsTo("/dev/net/tun") == 0;
    };
    const auto deadline = Clock::now() + 120s;
    while (!allDone() && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(allDone()) << daemon_->logText();
    const auto done = Clock::now();

    // Relative, so that a slow machine slows both alike: before, the answer waited for the queue.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(answered - asked);
    const auto queued = std::chrono::duration_cast<std::chrono::milliseconds>(done - start);
    EXPECT_LT(waited * 4, queued) << "answered after " << waited.count() << " ms of " << queued.count() << " ms";
    EXPECT_EQ(call(getVersion()).reply.version().pid(), daemon_->pid());
}

TEST_F(DaemonProtocolTest, ASecondDaemonOnALiveSocketRefusesToStart) {
    DaemonOptions options;
    options.socketPath = daemon_->socketPath();
    options.waitUntilReady = false;
    DaemonProcess second(ns_.get(), options);
    EXPECT_EQ(second.waitForExit(20s), 1);
    EXPECT_TRUE(second.waitForLog("另一个守护进程正在 " + daemon_->socketPath() + " 上提供服务，本进程不启动"));

    // The first one still serves the path.
    EXPECT_EQ(daemon_->connect().call(getVersion()).reply.version().pid(), daemon_->pid());
}

TEST_F(DaemonProtocolTest, ASocketFileWithoutAListenerIsReplaced) {
    TempDir dir;
    const std::string path = dir.path() + "/left-behind.sock";
    {
        // Bound and closed without listening: what a daemon that was killed leaves behind.
        const UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    DaemonOptions options;
    options.socketPath = path;
    DaemonProcess daemon(ns_.get(), options);
    EXPECT_EQ(daemon.connect().call(getVersion()).reply.version().pid(), daemon.pid());
}

TEST_F(DaemonProtocolTest, ADaemonThatIsNotReadyFailsTheHelperInsteadOfAbortingTheTests) {
    struct StartCase {
        const char* name;
        std::string stand_in; // run instead of the daemon
        std::chrono::milliseconds readyTimeout;
        const char* expectedInError;
    };
    const std::vector<StartCase> cases{
        // What a loaded machine does to a daemon that starts slowly.
        {"still starting when the time is up", "exec sleep 30", 300ms, "tavo-daemon did not become ready"},
        // Known without waiting out the time, and what it wrote comes with the error.
        {"ended before it was ready", "echo cannot start >&2; exit 3", 60s, "cannot start"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        DaemonOptions options;
        options.wrapper = {"sh", "-c", c.stand_in};
        options.readyTimeout = c.readyTimeout;
        try {
            DaemonProcess daemon(ns_.get(), options);
            ADD_FAILURE() << "the helper returned without a ready daemon";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.expectedInError), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace tavo::daemon::testing
