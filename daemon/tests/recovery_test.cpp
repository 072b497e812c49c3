// What the daemon changed for a client outlives neither the client nor a daemon restart by
// accident: a client process that dies has its changes undone; a daemon restarted during a session
// resumes it (owner alive) or undoes it (owner gone); a daemon stopped with nothing owned leaves
// nothing behind, and one stopped for good undoes what its live clients set up. The daemon runs in a namespace of the test's own with two uplinks and a private
// /etc/resolv.conf; clients that must die are forks of the test.

#include "tests/support/daemon_requests.h"
#include "tests/support/files.h"
#include "tests/support/forked_client.h"
#include "tests/support/netns_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

namespace tavo::daemon::testing {
namespace {

using namespace std::chrono_literals;

const std::string kVpnGateway = "203.0.113.10";
const std::string kTunAddress = "192.168.231.7";
const std::string kOriginalResolvConf = "search home.example\nnameserver 192.168.1.1\n";

enum class Tunnel { full, split };

std::string nameOf(Tunnel tunnel) {
    return tunnel == Tunnel::full ? "Full" : "Split";
}

bool succeeded(DaemonClient& client, const DaemonRequest& request) {
    const DaemonClientReply reply = client.call(request);
    if (reply.reply.has_error())
        std::fprintf(stderr, "daemon error: %s\n", reply.reply.error().message().c_str());
    return !reply.reply.has_error();
}

// What the engine asks for during a connect. The tunnel's descriptor stays open in the calling
// process (the device lives as long as that process).
bool configureSession(DaemonClient& client, Tunnel tunnel) {
    DaemonClientReply created = client.call(createTunDevice(-1));
    if (created.reply.has_error() || !created.fd)
        return false;
    const std::string device = created.reply.tun_device().interface_name();
    created.fd.release();
    const bool full = tunnel == Tunnel::full;
    const std::vector<DaemonRequest> requests{
        addHostRoute(kVpnGateway, "10.1.0.1"),
        configureInterface(device, kTunAddress, 1400, "255.255.255.255"),
        full ? setDefaultRoute(kTunAddress, device) : addRoute("10.99.0.0", "255.255.0.0", {}, device),
        addRoute("10.99.5.0", "255.255.255.0", "10.1.0.1"), // an exclude route
        addIPv6Route("fd00:99::", 64, {}, "wlan0"),         // an IPv6 exclude route
        setDNS(device, {"192.168.231.1"}, {}, {}, full ? DnsMode::Override : DnsMode::Prepend),
        startNetworkMonitoring(kVpnGateway, device, kTunAddress, {"192.168.231.1"}, full ? 0 : 2),
    };
    for (const DaemonRequest& request : requests) {
        if (!succeeded(client, request))
            return false;
    }
    return true;
}

class RecoveryTest : public NetnsDaemonTest {
protected:
    DaemonOptions daemonOptions() override {
        DaemonOptions options;
        options.resolvConf = kOriginalResolvConf;
        return options;
    }

    void SetUp() override {
        NetnsDaemonTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // No duplicate address detection: link-local addresses must not change state between the
        // snapshots taken before and after a session.
        for (const char* scope : {"all", "default"})
            ns_->exec({"sysctl", "-qw", std::string("net.ipv6.conf.") + scope + ".accept_dad=0"});
        for (const auto& [link, address] : {std::pair{"wlan0", "10.1.0.2/24"}, std::pair{"wlan1", "10.2.0.2/24"}}) {
            ns_->ipOrFail({"link", "add", link, "type", "veth", "peer", "name", std::string(link) + "p"});
            ns_->ipOrFail({"addr", "add", address, "dev", link});
            ns_->ipOrFail({"link", "set", link, "up"});
            ns_->ipOrFail({"link", "set", std::string(link) + "p", "up"});
        }
        ns_->ipOrFail({"route", "add", "default", "via", "10.1.0.1", "dev", "wlan0"});
        // Settle: the kernel adds link-local addresses and their routes as the links come up.
        std::this_thread::sleep_for(200ms);
        before_ = ns_->snapshot();
    }

    bool stateFileExists() const { return std::filesystem::exists(daemon_->statePath()); }

    std::string routeTo(const std::string& destination, bool ipv6 = false) const {
        for (const auto& route : ns_->routes(ipv6)) {
            if (route.starts_with(destination + " "))
                return route;
        }
        return {};
    }

    // The old uplink goes away (its routes with it) and the second one takes over.
    void switchUplink() {
        ns_->ipOrFail({"link", "del", "wlan0"});
        ns_->ipOrFail({"route", "add", "default", "via", "10.2.0.1", "dev", "wlan1"});
    }

    void expectSystemAsBefore() {
        EXPECT_EQ(ns_->snapshot(), before_);
        EXPECT_EQ(readFile(daemon_->resolvConfPath()), kOriginalResolvConf);
    }

    std::string before_;
};

class ClientExitTest : public RecoveryTest, public ::testing::WithParamInterface<Tunnel> {};

TEST_P(ClientExitTest, ChangesOfAClientThatDiesAreUndone) {
    ForkedClient app(daemon_->socketPath(), [](DaemonClient& client) { return configureSession(client, GetParam()); });
    ASSERT_TRUE(app.ok()) << daemon_->logText();
    ASSERT_NE(ns_->snapshot(), before_);
    ASSERT_NE(readFile(daemon_->resolvConfPath()), kOriginalResolvConf);
    ASSERT_TRUE(stateFileExists());
    const std::string pid = std::to_string(app.pid());

    app.kill();

    ASSERT_TRUE(daemon_->waitForLog("客户端 (pid " + pid + ") 的网络配置已撤销")) << daemon_->logText();
    expectSystemAsBefore();
    EXPECT_FALSE(stateFileExists());
    EXPECT_TRUE(daemon_->waitForLog("停止监控网络变更", 0ms));
}

INSTANTIATE_TEST_SUITE_P(Tunnels, ClientExitTest, ::testing::Values(Tunnel::full, Tunnel::split),
                         [](const auto& param) { return nameOf(param.param); });

TEST_F(RecoveryTest, ClosingTheConnectionAloneKeepsTheChanges) {
    // The app reconnects on a new connection now and then; only its exit ends its ownership.
    ASSERT_TRUE(configureSession(*client_, Tunnel::split));
    client_.reset();
    ASSERT_TRUE(daemon_->waitForLog("XPC 连接已失效"));
    std::this_thread::sleep_for(200ms);

    EXPECT_EQ(routeTo("10.99.5.0/24"), "10.99.5.0/24 via 10.1.0.1 dev wlan0 proto static");
    EXPECT_TRUE(stateFileExists());
    client_.emplace(daemon_->connect());
    EXPECT_FALSE(call(removeRoute("10.99.5.0", "255.255.255.0")).reply.has_error());
}

TEST_F(RecoveryTest, ARouteThatExistedBeforeIsNotTakenOver) {
    ns_->ipOrFail({"route", "add", "10.99.5.0/24", "via", "10.1.0.1", "dev", "wlan0"});
    ForkedClient app(daemon_->socketPath(), [](DaemonClient& client) {
        const bool refused = client.call(addRoute("10.99.5.0", "255.255.255.0", "10.1.0.1")).reply.has_error();
        return refused && succeeded(client, addRoute("10.99.6.0", "255.255.255.0", "10.1.0.1"));
    });
    ASSERT_TRUE(app.ok()) << daemon_->logText();
    const std::string pid = std::to_string(app.pid());

    app.kill();

    ASSERT_TRUE(daemon_->waitForLog("客户端 (pid " + pid + ") 的网络配置已撤销")) << daemon_->logText();
    EXPECT_EQ(routeTo("10.99.5.0/24"), "10.99.5.0/24 via 10.1.0.1 dev wlan0") << "not ours: stays";
    EXPECT_EQ(routeTo("10.99.6.0/24"), "") << "ours: removed";
}

// A batch may carry one destination twice through different next hops: the one the kernel refuses
// (no such device) takes back its own record, so the one that went in is still undone.
TEST_F(RecoveryTest, ARefusedRouteOfABatchTakesBackOnlyItsOwnRecord) {
    ForkedClient app(daemon_->socketPath(), [](DaemonClient& client) {
        const std::vector<DaemonRequest> batches{
            batchOf({addRoute("10.99.0.0", "255.255.0.0", {}, "wlan9"), addRoute("10.99.0.0", "255.255.0.0", {}, "wlan1")}),
            batchOf({addIPv6Route("fd00:99::", 48, {}, "wlan9"), addIPv6Route("fd00:99::", 48, {}, "wlan1")}),
        };
        for (const DaemonRequest& batch : batches) {
            const DaemonClientReply reply = client.call(batch);
            const auto& outcomes = reply.reply.route_outcomes().outcomes();
            if (outcomes.size() != 2 || !outcomes[0].has_error() || outcomes[1].has_error())
                return false;
        }
        return true;
    });
    ASSERT_TRUE(app.ok()) << daemon_->logText();
    ASSERT_EQ(routeTo("10.99.0.0/16"), "10.99.0.0/16 dev wlan1 proto static scope link");
    ASSERT_NE(routeTo("fd00:99::/48", true), "");
    const std::string pid = std::to_string(app.pid());

    app.kill();

    ASSERT_TRUE(daemon_->waitForLog("客户端 (pid " + pid + ") 的网络配置已撤销")) << daemon_->logText();
    expectSystemAsBefore();
    EXPECT_FALSE(stateFileExists());
}

// The upper half of the default route is taken (by the machine): the lower half the daemon added
// stays while the client lives and goes with it. A monitor that was the client's only DNS writer
// has its DNS undone too.
TEST_F(RecoveryTest, WhatAClientChangedHalfwayOrThroughTheMonitorIsUndone) {
    ns_->ipOrFail({"route", "add", "128.0.0.0/1", "via", "10.2.0.1", "dev", "wlan1"});
    const std::string machine = ns_->snapshot();
    ForkedClient app(daemon_->socketPath(), [](DaemonClient& client) {
        DaemonClientReply created = client.call(createTunDevice(-1));
        if (!created.fd)
            return false;
        created.fd.release();
        if (!succeeded(client, configureInterface("utun0", kTunAddress, 1400, "255.255.255.255")))
            return false;
        const bool halfway = client.call(setDefaultRoute(kTunAddress, "utun0")).reply.error().message() ==
                             "write(route ADD): File exists (17)";
        // A reset of the device's DNS before the monitor writes it again: that write is still undone.
        return halfway &&
               succeeded(client, startNetworkMonitoring(kVpnGateway, "utun0", kTunAddress, {"10.8.0.1"}, 2)) &&
               succeeded(client, resetDNS("utun0"));
    });
    ASSERT_TRUE(app.ok()) << daemon_->logText();
    EXPECT_EQ(routeTo("0.0.0.0/1"), "0.0.0.0/1 dev utun0 proto static scope link");
    // A DHCP client rewrites the file; the split-tunnel monitor puts the tunnel's server in front.
    writeFile(daemon_->resolvConfPath(), "nameserver 10.2.0.1\n");
    ASSERT_TRUE(daemon_->waitForLog("WiFi 切换后分流 DNS 已重新前插: 10.8.0.1")) << daemon_->logText();

    app.kill();

    ASSERT_TRUE(daemon_->waitForLog("的网络配置已撤销")) << daemon_->logText();
    EXPECT_EQ(ns_->snapshot(), machine);
    EXPECT_EQ(readFile(daemon_->resolvConfPath()), "nameserver 10.2.0.1\n");
    EXPECT_FALSE(stateFileExists());
}

TEST_F(RecoveryTest, StateFileIsRootOnly) {
    ASSERT_TRUE(configureSession(*client_, Tunnel::full));
    struct stat file {
    }, directory{};
    ASSERT_EQ(stat(daemon_->statePath().c_str(), &file), 0);
    ASSERT_EQ(stat(std::filesystem::path(daemon_->statePath()).parent_path().c_str(), &directory), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600);
    EXPECT_EQ(directory.st_mode & 07777, 0700);
    EXPECT_EQ(file.st_uid, 0u);
}

class RestartTest : public RecoveryTest, public ::testing::WithParamInterface<int> {};

TEST_P(RestartTest, ADaemonRestartedDuringASessionResumesIt) {
    ASSERT_TRUE(configureSession(*client_, Tunnel::full));
    const std::string tunnelResolvConf = readFile(daemon_->resolvConfPath());
    const std::string sessionSnapshot = ns_->snapshot();

    ASSERT_TRUE(daemon_->restart(GetParam())) << daemon_->logText();

    ASSERT_TRUE(daemon_->waitForLog("接管客户端 (pid " + std::to_string(getpid()) + ") 的网络配置"))
        << daemon_->logText();
    EXPECT_EQ(ns_->snapshot(), sessionSnapshot);
    EXPECT_EQ(readFile(daemon_->resolvConfPath()), tunnelResolvConf);

    // The resumed monitor follows the uplink, exclude routes included.
    switchUplink();
    ASSERT_TRUE(daemon_->waitForLog("VPN 网关路由刷新成功: 203.0.113.10 via 10.2.0.1")) << daemon_->logText();
    EXPECT_EQ(routeTo(kVpnGateway), kVpnGateway + " via 10.2.0.1 dev wlan1 proto static");
    EXPECT_EQ(routeTo("10.99.5.0/24"), "10.99.5.0/24 via 10.2.0.1 dev wlan1 proto static");
    EXPECT_EQ(routeTo("fd00:99::/64", true).rfind("fd00:99::/64 dev wlan1 proto static", 0), 0u)
        << routeTo("fd00:99::/64", true);

    // The restarted daemon still knows the original resolv.conf, and the client its ownership.
    client_.emplace(daemon_->connect());
    EXPECT_FALSE(call(teardown("utun0")).reply.has_error());
    EXPECT_EQ(readFile(daemon_->resolvConfPath()), kOriginalResolvConf);
}

INSTANTIATE_TEST_SUITE_P(Signals, RestartTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& param) { return param.param == SIGTERM ? "Stopped" : "Crashed"; });

TEST_F(RecoveryTest, ADaemonRestartedAfterItsClientDiedUndoesTheSession) {
    ForkedClient app(daemon_->socketPath(),
                     [](DaemonClient& client) { return configureSession(client, Tunnel::full); });
    ASSERT_TRUE(app.ok()) << daemon_->logText();
    const std::string pid = std::to_string(app.pid());

    ASSERT_TRUE(daemon_->restart(SIGKILL, [&] { app.kill(); })) << daemon_->logText();

    ASSERT_TRUE(daemon_->waitForLog("上次运行的客户端 (pid " + pid + ") 已退出")) << daemon_->logText();
    ASSERT_TRUE(daemon_->waitForLog("客户端 (pid " + pid + ") 的网络配置已撤销"));
    expectSystemAsBefore();
    EXPECT_FALSE(stateFileExists());
}

// A daemon killed right after a long run of route changes: the next one undoes exactly what the
// dead client still had: every route it added (more than one whole write of the state file holds),
// but not a route it removed and the machine added again, nor one its add found already there. The
// machine's routes are static, the kind the daemon's deletes could match.
TEST_F(RecoveryTest, ADaemonKilledRightAfterManyRouteChangesUndoesExactlyThoseOfItsDeadClient) {
    ns_->ipOrFail({"route", "add", "10.98.0.0/24", "via", "10.1.0.1", "dev", "wlan0", "proto", "static"});
    const std::string beforeClient = ns_->snapshot();
    constexpr int kRoutes = 2000;
    ForkedClient app(daemon_->socketPath(), [](DaemonClient& client) {
        for (int i = 0; i < kRoutes; ++i) {
            const std::string network = "10." + std::to_string(100 + i / 256) + "." + std::to_string(i % 256) + ".0";
            if (!succeeded(client, addRoute(network, "255.255.255.0", "10.1.0.1")))
                return false;
        }
        const bool refused = client.call(addRoute("10.98.0.0", "255.255.255.0", "10.1.0.1")).reply.has_error();
        return refused && succeeded(client, addIPv6Route("fd00:98::", 64, {}, "wlan0")) &&
               succeeded(client, addRoute("10.97.0.0", "255.255.255.0", "10.1.0.1")) &&
               succeeded(client, removeRoute("10.97.0.0", "255.255.255.0"));
    });
    ASSERT_TRUE(app.ok()) << daemon_->logText();
    ASSERT_EQ(routeTo("10.107.207.0/24"), "10.107.207.0/24 via 10.1.0.1 dev wlan0 proto static");
    ns_->ipOrFail({"route", "add", "10.97.0.0/24", "via", "10.1.0.1", "dev", "wlan0", "proto", "static"});
    const std::string pid = std::to_string(app.pid());

    ASSERT_TRUE(daemon_->restart(SIGKILL, [&] { app.kill(); })) << daemon_->logText();

    ASSERT_TRUE(daemon_->waitForLog("客户端 (pid " + pid + ") 的网络配置已撤销", 60s)) << daemon_->logText();
    EXPECT_EQ(routeTo("10.100.0.0/24"), "");
    EXPECT_EQ(routeTo("fd00:98::/64", true), "");
    EXPECT_EQ(routeTo("10.97.0.0/24"), "10.97.0.0/24 via 10.1.0.1 dev wlan0 proto static") << "the machine's";
    EXPECT_EQ(routeTo("10.98.0.0/24"), "10.98.0.0/24 via 10.1.0.1 dev wlan0 proto static") << "the machine's";
    ns_->ipOrFail({"route", "del", "10.97.0.0/24"});
    EXPECT_EQ(ns_->snapshot(), beforeClient);
    EXPECT_FALSE(stateFileExists());
}

// A daemon killed while the kernel takes a batch of routes, as soon as the batch is recorded: the
// next one undoes whatever part of it took effect, and the client's record goes with it. (The
// batch is larger than a client sends at once, so that the kill lands while its routes go in.)
TEST_F(RecoveryTest, ADaemonKilledDuringARouteBatchUndoesWhatTheBatchRecorded) {
    const std::string beforeClient = ns_->snapshot();
    ForkedClient app(daemon_->socketPath(), [](DaemonClient& client) {
        std::vector<DaemonRequest> routes;
        for (int i = 0; i < 1200; ++i)
            routes.push_back(addRoute("10." + std::to_string(100 + i / 256) + "." + std::to_string(i % 256) + ".0",
                                      "255.255.255.0", "10.1.0.1"));
        const std::string packet = batchOf(routes).SerializeAsString();
        client.sendRaw(packet.data(), packet.size()); // the reply is not waited for
        return true;
    });
    ASSERT_TRUE(app.ok());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!stateFileExists() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(stateFileExists()) << daemon_->logText();
    const std::string pid = std::to_string(app.pid());

    ASSERT_TRUE(daemon_->restart(SIGKILL, [&] { app.kill(); })) << daemon_->logText();

    ASSERT_TRUE(daemon_->waitForLog("客户端 (pid " + pid + ") 的网络配置已撤销", 60s)) << daemon_->logText();
    EXPECT_EQ(routeTo("10.100.0.0/24"), "");
    EXPECT_EQ(ns_->snapshot(), beforeClient);
    EXPECT_FALSE(stateFileExists());
}

TEST_F(RecoveryTest, AnUplinkChangeWhileTheDaemonWasDownIsFollowedAtStart) {
    ASSERT_TRUE(configureSession(*client_, Tunnel::split));

    ASSERT_TRUE(daemon_->restart(SIGKILL, [&] { switchUplink(); })) << daemon_->logText();

    ASSERT_TRUE(daemon_->waitForLog("VPN 网关路由刷新成功: 203.0.113.10 via 10.2.0.1")) << daemon_->logText();
    EXPECT_EQ(routeTo(kVpnGateway), kVpnGateway + " via 10.2.0.1 dev wlan1 proto static");
    EXPECT_EQ(routeTo("10.99.5.0/24"), "10.99.5.0/24 via 10.2.0.1 dev wlan1 proto static");
}

TEST_F(RecoveryTest, StoppingWithNothingOwnedLeavesTheSystemAsFound) {
    {
        ForkedClient app(daemon_->socketPath(),
                         [](DaemonClient& client) { return configureSession(client, Tunnel::full); });
        ASSERT_TRUE(app.ok());
    } // dies: the daemon undoes its session
    ASSERT_TRUE(daemon_->waitForLog("的网络配置已撤销"));
    ForkedClient tidy(daemon_->socketPath(), [](DaemonClient& client) {
        return configureSession(client, Tunnel::split) && succeeded(client, stopNetworkMonitoring()) &&
               succeeded(client, removeRoute("10.99.0.0", "255.255.0.0")) &&
               succeeded(client, removeRoute("10.99.5.0", "255.255.255.0")) &&
               succeeded(client, removeIPv6Route("fd00:99::", 64)) && succeeded(client, removeHostRoute(kVpnGateway)) &&
               succeeded(client, teardown("utun0", kTunAddress));
    });
    ASSERT_TRUE(tidy.ok()) << daemon_->logText();

    EXPECT_EQ(daemon_->stop(), 0);

    EXPECT_FALSE(stateFileExists());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(daemon_->statePath()).parent_path()))
        << "the daemon's state directory is left";
    EXPECT_EQ(readFile(daemon_->resolvConfPath()), kOriginalResolvConf);
    tidy.kill();
    EXPECT_EQ(ns_->snapshot(), before_);
}

// A daemon that no later daemon will follow (its socket unit is stopping too; stand-alone: the
// flag) puts the system back while the client still lives, and keeps no state.
class StopForGoodTest : public RecoveryTest, public ::testing::WithParamInterface<Tunnel> {
protected:
    DaemonOptions daemonOptions() override {
        DaemonOptions options = RecoveryTest::daemonOptions();
        options.extraArgs = {"--revert-on-stop"};
        return options;
    }
};

TEST_P(StopForGoodTest, ADaemonStoppedForGoodUndoesTheSessionOfALiveClient) {
    ForkedClient app(daemon_->socketPath(), [](DaemonClient& client) { return configureSession(client, GetParam()); });
    ASSERT_TRUE(app.ok()) << daemon_->logText();
    ASSERT_NE(readFile(daemon_->resolvConfPath()), kOriginalResolvConf);

    EXPECT_EQ(daemon_->stop(), 0);

    EXPECT_TRUE(daemon_->waitForLog("客户端 (pid " + std::to_string(app.pid()) + ") 的网络配置已撤销", 0ms))
        << daemon_->logText();
    EXPECT_EQ(readFile(daemon_->resolvConfPath()), kOriginalResolvConf);
    EXPECT_FALSE(stateFileExists());
    app.kill(); // the tunnel device goes with the client
    EXPECT_EQ(ns_->snapshot(), before_);
}

INSTANTIATE_TEST_SUITE_P(Tunnels, StopForGoodTest, ::testing::Values(Tunnel::full, Tunnel::split),
                         [](const auto& param) { return nameOf(param.param); });

} // namespace
} // namespace tavo::daemon::testing
