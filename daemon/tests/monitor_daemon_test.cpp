// The network change monitor through the real tavo-daemon: the daemon runs in a namespace of the
// test's own with two uplinks and a private /etc/resolv.conf; the test connects as a split-tunnel
// client would, moves the namespace's default route to the second router and lets the new
// network's DHCP client rewrite resolv.conf.

#include "dns/resolv_conf_file.h"
#include "tests/support/daemon_requests.h"
#include "tests/support/files.h"
#include "tests/support/netns_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tavo::daemon::testing {
namespace {

using namespace std::chrono_literals;

// The VPN server's address; tests match it at the start of route lines and inside log text.
const std::string kVpnGateway = "203.0.113.10";

// This counts lines that contain the fragment, not occurrences: a line holding the fragment twice
// adds one.
int count(const std::vector<std::string>& lines, const std::string& fragment) {
    int found = 0;
    for (const auto& line : lines)
        found += line.find(fragment) != std::string::npos ? 1 : 0;
    return found;
}

class MonitorDaemonTest : public NetnsDaemonTest {
protected:
    // This is the text the daemon's private resolv.conf starts with; the tests compare
    // nameservers() against its 192.168.1.1.
    DaemonOptions daemonOptions() override {
        DaemonOptions options;
        options.resolvConf = "search home.example\nnameserver 192.168.1.1\n";
        return options;
    }

    void SetUp() override {
        NetnsDaemonTest::SetUp();
        // If the base fixture skipped or failed, there is no namespace to build links in, so setup
        // stops here.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const auto& [link, address] : {std::pair{"wlan0", "10.1.0.2/24"}, std::pair{"wlan1", "10.2.0.2/24"}}) {
            ns_->ipOrFail({"link", "add", link, "type", "veth", "peer", "name", std::string(link) + "p"});
            ns_->ipOrFail({"addr", "add", address, "dev", link});
            ns_->ipOrFail({"link", "set", link, "up"});
            ns_->ipOrFail({"link", "set", std::string(link) + "p", "up"});
        }
        ns_->ipOrFail({"route", "add", "default", "via", "10.1.0.1", "dev", "wlan0"});
    }

    void expectSuccess(const DaemonRequest& request) {
        const DaemonReply reply = call(request).reply;
        EXPECT_FALSE(reply.has_error()) << reply.error().message();
    }

    std::vector<std::string> nameservers() const {
        return ResolvConfFile::nameservers(readFile(daemon_->resolvConfPath()));
    }

    // The trailing space in the match keeps a longer address that only begins with kVpnGateway
    // from matching. The result is "" when no such route exists.
    std::string vpnGatewayRoute() const {
        for (const auto& route : ns_->routes()) {
            if (route.starts_with(kVpnGateway + " "))
                return route;
        }
        return {};
    }
};

// The host route and the prepend are set before monitoring starts, so the logged prepend count of
// 2 is one from setDNS and one from the monitor. The route moves and then resolv.conf is
// rewritten, the order a switch to a new network takes.
TEST_F(MonitorDaemonTest, SplitTunnelSwitchMovesTheHostRouteAndPrependsOnce) {
    expectSuccess(addHostRoute(kVpnGateway, "10.1.0.1"));
    expectSuccess(setDNS("utun9", {"10.8.0.1"}, {}, {}, DnsMode::Prepend));
    EXPECT_EQ(nameservers(), (std::vector<std::string>{"10.8.0.1", "192.168.1.1"}));

    expectSuccess(startNetworkMonitoring(kVpnGateway, "utun9", "192.168.231.7", {"10.8.0.1"}, 2));
    ASSERT_TRUE(daemon_->waitForLog("开始监控网络变更 (vpnGateway=203.0.113.10)"));

    ns_->ipOrFail({"route", "del", "default", "via", "10.1.0.1", "dev", "wlan0"});
    ns_->ipOrFail({"route", "add", "default", "via", "10.2.0.1", "dev", "wlan1"});
    writeFile(daemon_->resolvConfPath(), "search office.example\nnameserver 172.16.0.1\n");

    ASSERT_TRUE(daemon_->waitForLog("WiFi 切换后分流 DNS 已重新前插: 10.8.0.1"));
    ASSERT_TRUE(daemon_->waitForLog("VPN 网关路由刷新成功: 203.0.113.10 via 10.2.0.1"));
    // Give a notification loop, if there were one, the time to show itself.
    std::this_thread::sleep_for(500ms);

    EXPECT_TRUE(vpnGatewayRoute().starts_with(kVpnGateway + " via 10.2.0.1 dev wlan1")) << vpnGatewayRoute();
    EXPECT_EQ(nameservers(), (std::vector<std::string>{"10.8.0.1", "172.16.0.1"}));
    // The monitor's rewrite keeps the new network's search line and only changes the nameservers.
    EXPECT_NE(readFile(daemon_->resolvConfPath()).find("search office.example\n"), std::string::npos);
    const auto lines = daemon_->logLines();
    EXPECT_EQ(count(lines, "网络变更: primary=wlan1, router=10.2.0.1"), 1);
    EXPECT_EQ(count(lines, "WiFi 切换后分流 DNS 已重新前插"), 1);
    EXPECT_EQ(count(lines, "VPN DNS 已前插"), 2) << "one at connect, one after the switch";

    expectSuccess(stopNetworkMonitoring());
    expectSuccess(resetDNS("utun9"));
    EXPECT_EQ(nameservers(), std::vector<std::string>{"172.16.0.1"});
    EXPECT_TRUE(vpnGatewayRoute().starts_with(kVpnGateway + " via 10.2.0.1")) << "stop leaves the route";
}

TEST_F(MonitorDaemonTest, ExcludeRoutesFollowTheUplinkButRoutesThatWereThereStayAlone) {
    // This route belongs to the machine, not the session: it goes through wlan1 with onlink, so it
    // survives the removal of wlan0, and the daemon refuses to add it again.
    ns_->ipOrFail({"route", "add", "10.77.0.0/16", "via", "10.1.0.1", "dev", "wlan1", "onlink"});
    expectSuccess(addHostRoute(kVpnGateway, "10.1.0.1"));
    expectSuccess(addRoute("10.99.5.0", "255.255.255.0", "10.1.0.1"));
    EXPECT_TRUE(call(addRoute("10.77.0.0", "255.255.0.0", "10.1.0.1")).reply.has_error()) << "exists already";
    expectSuccess(startNetworkMonitoring(kVpnGateway, "utun9", "192.168.231.7", {}, 0));

    // The old uplink goes away, and the kernel deletes every route through it.
    ns_->ipOrFail({"link", "del", "wlan0"});
    ns_->ipOrFail({"route", "add", "default", "via", "10.2.0.1", "dev", "wlan1"});

    ASSERT_TRUE(daemon_->waitForLog("排除路由已随上行链路迁移: 10.99.5.0/255.255.255.0 via 10.2.0.1"))
        << daemon_->logText();
    const auto routes = ns_->routes();
    EXPECT_NE(std::find(routes.begin(), routes.end(), "10.99.5.0/24 via 10.2.0.1 dev wlan1 proto static"),
              routes.end());
    EXPECT_NE(std::find(routes.begin(), routes.end(), "10.77.0.0/16 via 10.1.0.1 dev wlan1 onlink"), routes.end())
        << "a route the session did not add is not moved";

    // The client's clean-up finds its exclude route where the monitor put it.
    expectSuccess(removeRoute("10.99.5.0", "255.255.255.0"));
}

// No setDNS came first, so the reply holds what the daemon's resolv.conf names, and the log line
// shows that the device comes from the default route through wlan0.
TEST_F(MonitorDaemonTest, DefaultDnsServersAreThoseOfTheResolvConf) {
    const DaemonReply reply = call(getDefaultDNSServers()).reply;
    ASSERT_FALSE(reply.has_error());
    ASSERT_TRUE(reply.has_dns_servers());
    EXPECT_EQ(std::vector<std::string>(reply.dns_servers().servers().begin(), reply.dns_servers().servers().end()),
              std::vector<std::string>{"192.168.1.1"});
    EXPECT_TRUE(daemon_->waitForLog("读取默认 DNS: service=/etc/resolv.conf, device=wlan0, servers=192.168.1.1"));
}

} // namespace
} // namespace tavo::daemon::testing
