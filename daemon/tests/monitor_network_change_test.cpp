// NetworkChangeMonitor against the real kernel: the test process enters its own network and mount
// namespaces, builds two "physical" networks on veth links, bind-mounts a temporary file over
// /etc/resolv.conf and switches the default route from one router to the other, as a move from one
// Wi-Fi to another does. The machine's own namespace and resolv.conf are never touched.

#include "dns/dns_manager.h"
#include "dns/resolv_conf_backend.h"
#include "dns/resolv_conf_file.h"
#include "monitor/network_change_monitor.h"
#include "route/route_manager.h"
#include "tests/support/captured_log.h"
#include "tests/support/event_loop.h"
#include "tests/support/files.h"
#include "tests/support/mounted_resolv_conf.h"
#include "tests/support/private_namespaces.h"
#include "tests/support/shell_commands.h"

#include <gtest/gtest.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace tavo::daemon::testing {
namespace {

namespace fs = std::filesystem;

// This is the path the bind mount covers, so reads and writes through it reach the temporary file.
const std::string kEtcResolvConf = MountedResolvConf::kPath;
const std::string kVpnGateway = "203.0.113.10";
const std::string kFirstRouter = "10.1.0.1";
const std::string kSecondRouter = "10.2.0.1";
const std::string kTunnel = "utun9";

// The count includes the descriptor that the directory iterator itself holds open, but that offset
// is the same on every call, so comparisons between two counts cancel it.
int openDescriptors() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

class NetworkChangeMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: builds veth networks in a private network namespace";
        ASSERT_TRUE(enterPrivateNamespaces()) << "unshare(CLONE_NEWNS | CLONE_NEWNET) failed";
        // Two physical networks; each veth pair lives wholly in this namespace, so both ends are up.
        ASSERT_TRUE(run("ip link set lo up"));
        for (const auto& [link, address] : {std::pair{"wlan0", "10.1.0.2/24"}, std::pair{"wlan1", "10.2.0.2/24"}}) {
            ASSERT_TRUE(run(std::string("ip link add ") + link + " type veth peer name " + link + "p"));
            ASSERT_TRUE(run(std::string("ip addr add ") + address + " dev " + link));
            ASSERT_TRUE(run(std::string("ip link set ") + link + " up"));
            ASSERT_TRUE(run(std::string("ip link set ") + link + "p up"));
        }
        ASSERT_TRUE(run("ip route add default via " + kFirstRouter + " dev wlan0"));

        // The mount comes after the links; like them it exists only in the private mount
        // namespace, and the system's /etc/resolv.conf stays untouched.
        ASSERT_TRUE(resolvConf_.mount("nameserver 192.168.1.1\n")) << "mount --bind over /etc/resolv.conf failed";

        ASSERT_GE(sd_event_new(&event_), 0);
        dns_ = std::make_unique<DNSManager>(std::make_unique<ResolvConfBackend>());
        // The monitor keeps routes_ and *dns_, so TearDown resets monitor_ before dns_, and both
        // before the event loop is released.
        monitor_ = std::make_unique<NetworkChangeMonitor>(event_, routes_, *dns_);
    }

    void TearDown() override {
        monitor_.reset();
        dns_.reset();
        if (event_)
            sd_event_unref(event_);
        // The links and routes go with the namespace; remove them for the next test in this process.
        run("ip link del wlan0");
        run("ip link del wlan1");
    }

    // The route to the VPN server as `ip route` shows it ("via R dev D").
    static std::string hostRoute(const std::string& host) {
        // Cutting at " proto " leaves "host via router dev link". The result is "" when no /32
        // route to the host exists.
        std::string line = commandOutput("ip -4 route show " + host + "/32");
        if (auto at = line.find(" proto "); at != std::string::npos)
            line.erase(at);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        return line;
    }
    static std::string vpnGatewayRoute() { return hostRoute(kVpnGateway); }

    std::vector<std::string> nameservers() const { return ResolvConfFile::nameservers(readFile(kEtcResolvConf)); }

    // The old default route goes, the new one comes, and only then does the new network's resolver
    // list replace the file: route first, DNS after.
    void switchToSecondNetwork(const std::string& dhcpResolvConf) {
        ASSERT_TRUE(run("ip route del default via " + kFirstRouter + " dev wlan0"));
        ASSERT_TRUE(run("ip route add default via " + kSecondRouter + " dev wlan1"));
        // The new network's DHCP client writes its resolver list.
        writeFile(kEtcResolvConf, dhcpResolvConf);
    }

    MountedResolvConf resolvConf_;
    sd_event* event_ = nullptr;
    RouteManager routes_;
    std::unique_ptr<DNSManager> dns_;
    std::unique_ptr<NetworkChangeMonitor> monitor_;
};

TEST_F(NetworkChangeMonitorTest, SplitTunnelFollowsTheNewRouterAndPrependsOnce) {
    routes_.addHostRoute(kVpnGateway, kFirstRouter);
    dns_->setDNS(kTunnel, {"10.8.0.1"}, {}, false, {});
    monitor_->start(kVpnGateway, kTunnel, "192.168.231.7", {"10.8.0.1"}, 2);
    settle(event_);
    CapturedLog log;

    switchToSecondNetwork("nameserver 172.16.0.1\n");
    settle(event_);

    EXPECT_EQ(vpnGatewayRoute(), kVpnGateway + " via " + kSecondRouter + " dev wlan1");
    EXPECT_EQ(nameservers(), (std::vector<std::string>{"10.8.0.1", "172.16.0.1"}));
    const std::string lines = log.text();
    EXPECT_EQ(count(lines, "NetworkChangeMonitor: 网络变更: primary=wlan1, router=10.2.0.1\n"), 1) << lines;
    EXPECT_EQ(count(lines, "NetworkChangeMonitor: 刷新 VPN 网关路由: 203.0.113.10 via 10.2.0.1\n"), 1) << lines;
    EXPECT_EQ(count(lines, "NetworkChangeMonitor: VPN 网关路由刷新成功: 203.0.113.10 via 10.2.0.1\n"), 1) << lines;
    // Our own write comes back as a change; it must find the servers in front and stop there.
    EXPECT_EQ(count(lines, "VPN DNS 已前插: key=/etc/resolv.conf, merged=10.8.0.1,172.16.0.1\n"), 1) << lines;
    EXPECT_EQ(count(lines, "NetworkChangeMonitor: WiFi 切换后分流 DNS 已重新前插: 10.8.0.1\n"), 1) << lines;
    EXPECT_EQ(count(lines, "VPN DNS 已前插"), 1) << lines;

    // The prepend after the switch is remembered, so disconnecting takes the servers out again.
    dns_->resetDNS(kTunnel);
    EXPECT_EQ(nameservers(), std::vector<std::string>{"172.16.0.1"});
}

TEST_F(NetworkChangeMonitorTest, SplitTunnelDnsChangeOnTheSameRouterLeavesTheRouteAlone) {
    routes_.addHostRoute(kVpnGateway, kFirstRouter);
    dns_->setDNS(kTunnel, {"10.8.0.1"}, {}, false, {});
    monitor_->start(kVpnGateway, kTunnel, "192.168.231.7", {"10.8.0.1"}, 2);
    settle(event_);
    CapturedLog log;

    writeFile(kEtcResolvConf, "nameserver 192.168.1.2\n");
    settle(event_);

    EXPECT_EQ(nameservers(), (std::vector<std::string>{"10.8.0.1", "192.168.1.2"}));
    EXPECT_EQ(vpnGatewayRoute(), kVpnGateway + " via " + kFirstRouter + " dev wlan0");
    const std::string lines = log.text();
    EXPECT_EQ(count(lines, "网络变更"), 0) << lines;
    EXPECT_EQ(count(lines, "刷新 VPN 网关路由"), 0) << lines;
    EXPECT_EQ(count(lines, "WiFi 切换后分流 DNS 已重新前插: 10.8.0.1\n"), 1) << lines;
}

// What each network mode does to resolv.conf after a switch; the route follows in every mode.
struct ModeCase {
    // The mode number passed to start; the last case uses 42 to show that a value outside 0–3
    // changes nothing in resolv.conf.
    int64_t mode;
    std::function<void(DNSManager&)> connect; // the DNS the client set up when it connected
    std::vector<std::string> nameserversAfterSwitch;
    // An empty expectedLine means the log must contain no "WiFi 切换后" line at all.
    std::string expectedLine; // "" = no DNS line from the monitor
};

// gtest calls PrintTo to show the parameter, which holds a std::function, in failure messages.
void PrintTo(const ModeCase& mode, std::ostream* out) {
    *out << "mode " << mode.mode;
}

class NetworkModeTest : public NetworkChangeMonitorTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(NetworkModeTest, SwitchMovesTheRouteAndTreatsDnsByMode) {
    const ModeCase& mode = GetParam();
    routes_.addHostRoute(kVpnGateway, kFirstRouter);
    mode.connect(*dns_);
    // Only mode 2 gets the tunnel's servers; every other mode passes an empty list.
    monitor_->start(kVpnGateway, kTunnel, "192.168.231.7",
                    mode.mode == 2 ? std::vector<std::string>{"10.8.0.1"} : std::vector<std::string>{}, mode.mode);
    settle(event_);
    CapturedLog log;

    switchToSecondNetwork("nameserver 172.16.0.1\n");
    settle(event_);

    EXPECT_EQ(vpnGatewayRoute(), kVpnGateway + " via " + kSecondRouter + " dev wlan1");
    EXPECT_EQ(nameservers(), mode.nameserversAfterSwitch);
    const std::string lines = log.text();
    if (mode.expectedLine.empty()) {
        EXPECT_EQ(count(lines, "WiFi 切换后"), 0) << lines;
    } else {
        EXPECT_EQ(count(lines, mode.expectedLine), 1) << lines;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, NetworkModeTest,
    ::testing::Values(
        ModeCase{0, [](DNSManager& dns) { dns.setDNS(kTunnel, {"10.8.0.1"}, {}, true, {}); }, {"172.16.0.1"}, ""},
        ModeCase{1,
                 [](DNSManager& dns) { dns.setDNS(kTunnel, dns.getDefaultDNSServers(), {}, true, {}); },
                 {"172.16.0.1"},
                 "NetworkChangeMonitor: WiFi 切换后全隧道 DNS 已重新应用: 172.16.0.1\n"},
        ModeCase{2,
                 [](DNSManager& dns) { dns.setDNS(kTunnel, {"10.8.0.1"}, {}, false, {}); },
                 {"10.8.0.1", "172.16.0.1"},
                 "NetworkChangeMonitor: WiFi 切换后分流 DNS 已重新前插: 10.8.0.1\n"},
        ModeCase{3, [](DNSManager&) {}, {"172.16.0.1"}, ""}, ModeCase{42, [](DNSManager&) {}, {"172.16.0.1"}, ""}),
    [](const ::testing::TestParamInfo<ModeCase>& caseInfo) { return "mode" + std::to_string(caseInfo.param.mode); });

// The setDNS entry starts out as a copy of the first network's servers; after the switch both the
// tunnel entry and vpnDNSServers are expected to hold the two new servers instead.
TEST_F(NetworkChangeMonitorTest, FullTunnelWithoutDnsReappliesTheNewPhysicalServersOverTheTunnel) {
    routes_.addHostRoute(kVpnGateway, kFirstRouter);
    dns_->setDNS(kTunnel, dns_->getDefaultDNSServers(), {}, true, {});
    monitor_->start(kVpnGateway, kTunnel, "192.168.231.7", {}, 1);
    settle(event_);

    switchToSecondNetwork("nameserver 172.16.0.1\nnameserver 172.16.0.2\n");
    settle(event_);

    auto entry = dns_->tunnelDNS(kTunnel);
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->overridePrimary);
    EXPECT_EQ(entry->servers, (std::vector<std::string>{"172.16.0.1", "172.16.0.2"}));
    EXPECT_EQ(dns_->vpnDNSServers(), entry->servers);
    // Disconnecting gives the file back as the new network wrote it.
    dns_->resetDNS(kTunnel);
    EXPECT_EQ(readFile(kEtcResolvConf), "nameserver 172.16.0.1\nnameserver 172.16.0.2\n");
}

// With no default route left there is no new router to follow, so the host route stays on the
// first router and the monitor writes nothing to the log.
TEST_F(NetworkChangeMonitorTest, LosingEveryNetworkChangesAndLogsNothing) {
    routes_.addHostRoute(kVpnGateway, kFirstRouter);
    monitor_->start(kVpnGateway, kTunnel, "192.168.231.7", {}, 0);
    settle(event_);
    CapturedLog log;

    ASSERT_TRUE(run("ip route del default"));
    settle(event_);

    EXPECT_EQ(vpnGatewayRoute(), kVpnGateway + " via " + kFirstRouter + " dev wlan0");
    EXPECT_EQ(log.text(), "");
}

// Losing the network's address takes the host route with it; back on the same router, the route
// must be put back.
TEST_F(NetworkChangeMonitorTest, BackOnTheSameRouterAfterALossRestoresTheHostRoute) {
    routes_.addHostRoute(kVpnGateway, kFirstRouter);
    monitor_->start(kVpnGateway, kTunnel, "192.168.231.7", {}, 0);
    settle(event_);

    // Flushing wlan0's address makes the kernel drop the host route through it; the same router
    // then comes back with a new default route.
    ASSERT_TRUE(run("ip addr flush dev wlan0"));
    settle(event_);
    ASSERT_EQ(vpnGatewayRoute(), "") << "the kernel drops the route with the address";

    ASSERT_TRUE(run("ip addr add 10.1.0.2/24 dev wlan0"));
    ASSERT_TRUE(run("ip route add default via " + kFirstRouter + " dev wlan0"));
    settle(event_);
    EXPECT_EQ(vpnGatewayRoute(), kVpnGateway + " via " + kFirstRouter + " dev wlan0");
}

TEST_F(NetworkChangeMonitorTest, StopRemovesEverySourceAndLaterChangesAreIgnored) {
    routes_.addHostRoute(kVpnGateway, kFirstRouter);
    dns_->setDNS(kTunnel, {"10.8.0.1"}, {}, false, {});
    // The count is taken before start, so it must rise while monitoring and come back to the same
    // number after stop.
    const int before = openDescriptors();
    monitor_->start(kVpnGateway, kTunnel, "192.168.231.7", {"10.8.0.1"}, 2);
    EXPECT_TRUE(monitor_->isMonitoring());
    EXPECT_GT(openDescriptors(), before);
    {
        CapturedLog log;
        monitor_->stop();
        EXPECT_EQ(log.text(), "NetworkChangeMonitor: 停止监控网络变更\n");
    }
    EXPECT_FALSE(monitor_->isMonitoring());
    EXPECT_EQ(openDescriptors(), before) << "an idle monitor keeps no socket or watch open";

    // After stop the switch has no effect: the route stays on the first router and the file keeps
    // only what the new network wrote.
    switchToSecondNetwork("nameserver 172.16.0.1\n");
    settle(event_);
    EXPECT_EQ(vpnGatewayRoute(), kVpnGateway + " via " + kFirstRouter + " dev wlan0")
        << "stop leaves the route as it is";
    EXPECT_EQ(nameservers(), std::vector<std::string>{"172.16.0.1"});
}

TEST_F(NetworkChangeMonitorTest, StartWhileMonitoringReplacesTheValues) {
    routes_.addHostRoute(kVpnGateway, kFirstRouter);
    // Both host routes go through the first router, so the later check shows that only
    // kVpnGateway's route is moved.
    routes_.addHostRoute("198.51.100.20", kFirstRouter);
    monitor_->start("198.51.100.20", "utun8", "192.168.231.8", {}, 0);
    const int afterFirstStart = openDescriptors();
    {
        CapturedLog log;
        monitor_->start(kVpnGateway, kTunnel, "192.168.231.7", {}, 0);
        const std::string lines = log.text();
        // The second start first logs a stop and then starts again with the new gateway, and its
        // descriptor count matches the first start's.
        EXPECT_EQ(lines.rfind("NetworkChangeMonitor: 停止监控网络变更\n", 0), 0u) << lines;
        EXPECT_NE(lines.find("NetworkChangeMonitor: 开始监控网络变更 (vpnGateway=203.0.113.10)\n"), std::string::npos);
    }
    EXPECT_EQ(openDescriptors(), afterFirstStart) << "the first start's sources were released";
    settle(event_);

    switchToSecondNetwork("nameserver 172.16.0.1\n");
    settle(event_);
    EXPECT_EQ(vpnGatewayRoute(), kVpnGateway + " via " + kSecondRouter + " dev wlan1");
    EXPECT_EQ(hostRoute("198.51.100.20"), "198.51.100.20 via 10.1.0.1 dev wlan0")
        << "only the current VPN server's route follows";
}

} // namespace
} // namespace tavo::daemon::testing
