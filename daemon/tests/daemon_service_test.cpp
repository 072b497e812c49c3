// The daemon as a program: start-up, admission of clients, the version operation and its handling
// of packets that are not well-formed requests.

#include "protocol/message_limits.h"
#include "protocol/packet_socket.h"
#include "tests/support/daemon_requests.h"
#include "tests/support/forked_client.h"
#include "tests/support/netns_fixture.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <unistd.h>

namespace tavo::daemon::testing {
namespace {

// The daemon answers the project's version, the one the app of the same build expects.
constexpr const char* kProjectVersion = TAVO_PROJECT_VERSION;

std::string pidText(pid_t pid) {
    return "(pid " + std::to_string(pid) + ")";
}

class DaemonServiceTest : public NetnsDaemonTest {};

TEST_F(DaemonServiceTest, GetVersionAnswersVersionAndPid) {
    const DaemonClientReply answer = call(getVersion());
    EXPECT_FALSE(answer.reply.has_error());
    EXPECT_EQ(answer.reply.version().version(), kProjectVersion);
    EXPECT_EQ(answer.reply.version().pid(), daemon_->pid());
    EXPECT_FALSE(answer.fd.valid());
}

TEST_F(DaemonServiceTest, StopMonitoringWithoutAStartSucceeds) {
    const DaemonReply reply = call(stopNetworkMonitoring()).reply;
    EXPECT_FALSE(reply.has_error()) << reply.error().message();
    EXPECT_EQ(reply.operation(), DaemonRequest::kStopNetworkMonitoring);
    EXPECT_TRUE(daemon_->waitForLog("NetworkChangeMonitor: 停止监控网络变更"));
}

TEST_F(DaemonServiceTest, LogsStartAndAdmissionWithThePids) {
    EXPECT_TRUE(daemon_->waitForLog(std::string("启动 (version ") + kProjectVersion + ", pid " +
                                    std::to_string(daemon_->pid()) + ")"));
    EXPECT_TRUE(daemon_->waitForLog("收到 XPC 连接请求 " + pidText(getpid())));
    EXPECT_TRUE(daemon_->waitForLog("已接受 XPC 连接 " + pidText(getpid())));
    client_.reset();
    EXPECT_TRUE(daemon_->waitForLog("XPC 连接已失效 " + pidText(getpid())));
}

TEST_F(DaemonServiceTest, ClientNotOnTheAllowListIsRefused) {
    DaemonOptions options;
    options.allowClients = {"/bin/true"};
    DaemonProcess strict(ns_.get(), options);

    DaemonClient refused = strict.connect();
    EXPECT_THROW(refused.call(getVersion()), DaemonClientError);
    EXPECT_TRUE(strict.waitForLog("代码签名验证不通过 " + pidText(getpid())));
    EXPECT_TRUE(strict.waitForLog("拒绝连接: 代码签名验证失败 " + pidText(getpid())));
    for (const std::string& line : strict.logLines())
        EXPECT_EQ(line.find("已接受 XPC 连接"), std::string::npos) << line;
}

// As installed: the daemon holds only the capabilities its unit grants (no CAP_KILL), and the app
// belongs to a normal user. The daemon must still prove the peer alive and admit it.
TEST_F(DaemonServiceTest, AdmitsAnotherUsersClientWithTheUnitsCapabilities) {
    TempDir shared;
    ASSERT_EQ(chmod(shared.path().c_str(), 0755), 0);
    DaemonOptions options;
    options.socketPath = shared.path() + "/daemon.sock";
    options.wrapper = {"setpriv", "--bounding-set=-all,+net_admin,+net_raw,+dac_override,+sys_ptrace", "--"};
    DaemonProcess confined(ns_.get(), options);
    ASSERT_EQ(chmod(confined.socketPath().c_str(), 0666), 0);

    constexpr uid_t kNobody = 65534;
    ForkedClient user(
        confined.socketPath(),
        [](DaemonClient& client) {
            const DaemonClientReply answer = client.call(getVersion());
            return !answer.reply.has_error() && answer.reply.version().version() == kProjectVersion;
        },
        kNobody);
    EXPECT_TRUE(user.ok()) << confined.logText();
    EXPECT_TRUE(confined.waitForLog("已接受 XPC 连接 " + pidText(user.pid()))) << confined.logText();
}

TEST_F(DaemonServiceTest, ServesOnTheSocketSystemdPasses) {
    DaemonOptions options;
    options.socketActivation = true;
    DaemonProcess activated(ns_.get(), options);

    DaemonClient client = activated.connect();
    const DaemonClientReply answer = client.call(getVersion());
    EXPECT_EQ(answer.reply.version().version(), kProjectVersion);
    EXPECT_EQ(answer.reply.version().pid(), activated.pid());
    EXPECT_TRUE(activated.waitForLog("XPC 服务已就绪"));
}

TEST_F(DaemonServiceTest, RefusesToRunWithoutRoot) {
    DaemonOptions options;
    options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    options.waitUntilReady = false;
    DaemonProcess unprivileged(ns_.get(), options);
    EXPECT_EQ(unprivileged.waitForExit(), 1);
    EXPECT_TRUE(unprivileged.waitForLog("必须以 root 权限运行 (uid=65534)"));
}

// Each packet is sent on a fresh connection; the daemon must answer with code 1 or close that
// connection, change nothing, and keep serving.
struct BadPacket {
    const char* name;
    std::string bytes;
    const char* expectedMessage; // nullptr: the daemon closes the connection
};

std::string requestBytes(const DaemonRequest& request) {
    return request.SerializeAsString();
}

std::vector<BadPacket> badPackets() {
    DaemonRequest missingUnit;
    missingUnit.mutable_create_tun_device();
    DaemonRequest missingNetmask;
    missingNetmask.mutable_add_route()->set_destination("10.1.0.0");
    DaemonRequest missingPrefix;
    missingPrefix.mutable_add_ipv6_route()->set_destination("fd00::");
    DaemonRequest missingMode;
    auto* monitor = missingMode.mutable_start_network_monitoring();
    monitor->set_vpn_gateway("203.0.113.1");
    monitor->set_utun_device("utun0");
    monitor->set_utun_address("10.0.0.2");

    return {
        {"not protobuf", std::string("\xff\xff\xff\xff", 4), nullptr},
        {"truncated field", std::string("\x12\x10\x08", 3), nullptr},
        // addRoute.destination (field 1 of field 5) carrying bytes that are not UTF-8.
        {"invalid UTF-8 text", std::string("\x2a\x04\x0a\x02\xc3\x28", 6), nullptr},
        {"unknown operation", std::string("\x98\x06\x01", 3), "未知的操作"},
        {"no operation", std::string("\x08\x01", 2), "未知的操作"},
        // getVersion (field 1) sent as a number instead of a message.
        {"wrong wire type", std::string("\x08\x05", 2), "未知的操作"},
        {"oversized", std::string(kMaxMessageSize + 1, '\0'), "请求过大"},
        {"missing preferred unit", requestBytes(missingUnit), "缺少参数: preferredUnit"},
        {"missing netmask", requestBytes(missingNetmask), "缺少参数: netmask"},
        {"missing prefix length", requestBytes(missingPrefix), "缺少参数: prefixLen"},
        {"missing network mode", requestBytes(missingMode), "缺少参数: networkMode"},
    };
}

TEST_F(DaemonServiceTest, BadPacketsAreAnsweredOrClosedAndChangeNothing) {
    const std::string before = ns_->snapshot();
    for (const BadPacket& packet : badPackets()) {
        SCOPED_TRACE(packet.name);
        DaemonClient client = daemon_->connect();
        client.sendRaw(packet.bytes.data(), packet.bytes.size());
        if (!packet.expectedMessage) {
            EXPECT_THROW(client.receive(), DaemonClientError);
            continue;
        }
        const DaemonClientReply answer = client.receive();
        EXPECT_EQ(answer.reply.error().code(), 1);
        EXPECT_EQ(answer.reply.error().message(), packet.expectedMessage);
        EXPECT_EQ(answer.reply.error().domain(), "com.tavo.client.TAVODaemon.error");
        // The connection stays usable after an error reply.
        EXPECT_EQ(client.call(getVersion()).reply.version().version(), kProjectVersion);
    }
    EXPECT_EQ(ns_->snapshot(), before);

    // The first client, idle all along, is still served.
    EXPECT_EQ(call(getVersion()).reply.version().pid(), daemon_->pid());
}

TEST_F(DaemonServiceTest, DescriptorsSentByAClientAreNotKept) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);

    const std::string packet = getVersion().SerializeAsString();
    ASSERT_GT(sendPacket(client_->fd(), packet.data(), packet.size(), pipeFds[1], 0), 0);
    EXPECT_EQ(client_->receive().reply.version().version(), kProjectVersion);

    // With our write end closed, only a copy held by the daemon would keep the pipe open.
    writeEnd.reset();
    char byte;
    EXPECT_EQ(read(readEnd.get(), &byte, 1), 0);
}

} // namespace
} // namespace tavo::daemon::testing
