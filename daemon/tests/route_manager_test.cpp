// Routes through the real daemon against the kernel's main table, in a namespace of the test's own:
// one veth uplink (192.168.50.2/24, gateway 192.168.50.1, fd00:50::2/64) and one tunnel device.

#include "protocol/message_limits.h"
#include "protocol/route_batches.h"
#include "tests/support/daemon_requests.h"
#include "tests/support/netns_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tavo::daemon::testing {
namespace {

class RouteManagerTest : public NetnsDaemonTest {
protected:
    void SetUp() override {
        NetnsDaemonTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addUplink("eth0", "192.168.50.2/24", "fd00:50::2/64");

        tun_ = call(createTunDevice(-1)).fd;
        ASSERT_FALSE(call(configureInterface("utun0", "10.77.0.2", 1400, {}, "10.77.0.1")).reply.has_error());
    }

    // A veth pair with both ends in the namespace: `device` carries the addresses.
    void addUplink(const std::string& device, const std::string& ipv4, const std::optional<std::string>& ipv6 = {}) {
        ns_->ipOrFail({"link", "add", device, "type", "veth", "peer", "name", device + "p"});
        ns_->ipOrFail({"addr", "add", ipv4, "dev", device});
        if (ipv6)
            ns_->ipOrFail({"-6", "addr", "add", *ipv6, "dev", device, "nodad"});
        ns_->ipOrFail({"link", "set", device + "p", "up"});
        ns_->ipOrFail({"link", "set", device, "up"});
    }

    bool hasRoute(const std::string& line, bool ipv6 = false) const {
        const std::vector<std::string> routes = ns_->routes(ipv6);
        return std::find(routes.begin(), routes.end(), line) != routes.end();
    }

    std::string routeTable(bool ipv6 = false) const {
        std::string text;
        for (const std::string& line : ns_->routes(ipv6))
            text += line + "\n";
        return text;
    }

    UniqueFd tun_;
};

struct RouteCase {
    const char* name;
    DaemonRequest add;
    std::vector<std::string> expectedLines; // as `ip route show table main` prints them
    std::vector<DaemonRequest> remove;
    bool ipv6 = false;
};

TEST_F(RouteManagerTest, AddsAndRemovesEveryKindOfRoute) {
    const std::vector<RouteCase> cases{
        {"net route via gateway",
         addRoute("10.20.0.0", "255.255.0.0", "192.168.50.1"),
         {"10.20.0.0/16 via 192.168.50.1 dev eth0 proto static"},
         {removeRoute("10.20.0.0", "255.255.0.0")}},
        {"net route over the tunnel",
         addRoute("10.21.0.0", "255.255.0.0", {}, "utun0"),
         {"10.21.0.0/16 dev utun0 proto static scope link"},
         {removeRoute("10.21.0.0", "255.255.0.0")}},
        {"gateway wins over device",
         addRoute("10.22.0.0", "255.255.255.0", "192.168.50.1", "utun0"),
         {"10.22.0.0/24 via 192.168.50.1 dev eth0 proto static"},
         {removeRoute("10.22.0.0", "255.255.255.0")}},
        {"destination with host bits set: its network",
         addRoute("10.23.4.5", "255.255.0.0", {}, "utun0"),
         {"10.23.0.0/16 dev utun0 proto static scope link"},
         {removeRoute("10.23.9.9", "255.255.0.0")}},
        {"host route",
         addHostRoute("203.0.113.7", "192.168.50.1"),
         {"203.0.113.7 via 192.168.50.1 dev eth0 proto static"},
         {removeHostRoute("203.0.113.7")}},
        {"two half-default routes",
         setDefaultRoute("10.77.0.1", "utun0"),
         {"0.0.0.0/1 dev utun0 proto static scope link", "128.0.0.0/1 dev utun0 proto static scope link"},
         {removeRoute("0.0.0.0", "128.0.0.0"), removeRoute("128.0.0.0", "128.0.0.0")}},
        {"IPv6 route over the tunnel",
         addIPv6Route("fd00:21::", 64, {}, "utun0"),
         {"fd00:21::/64 dev utun0 proto static metric 1024 pref medium"},
         {removeIPv6Route("fd00:21::", 64)},
         true},
        {"IPv6 route via gateway",
         addIPv6Route("fd00:22::", 48, "fd00:50::1"),
         {"fd00:22::/48 via fd00:50::1 dev eth0 proto static metric 1024 pref medium"},
         {removeIPv6Route("fd00:22::", 48)},
         true},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DaemonReply added = call(c.add).reply;
        ASSERT_FALSE(added.has_error()) << added.error().message();
        for (const std::string& line : c.expectedLines)
            EXPECT_TRUE(hasRoute(line, c.ipv6)) << line << " not in\n" << routeTable(c.ipv6);
        for (const DaemonRequest& remove : c.remove) {
            const DaemonReply removed = call(remove).reply;
            EXPECT_FALSE(removed.has_error()) << removed.error().message();
        }
        for (const std::string& line : c.expectedLines)
            EXPECT_FALSE(hasRoute(line, c.ipv6)) << line << " still in\n" << routeTable(c.ipv6);
    }
    EXPECT_TRUE(daemon_->waitForLog("路由 ADD: 203.0.113.7/255.255.255.255 gw=192.168.50.1"));
    EXPECT_TRUE(daemon_->waitForLog("路由 DELETE: 203.0.113.7/255.255.255.255 gw=direct"));
    EXPECT_TRUE(daemon_->waitForLog("路由 ADD: 128.0.0.0/128.0.0.0 gw=10.77.0.1"));
    EXPECT_TRUE(daemon_->waitForLog("IPv6 路由 ADD: fd00:22::/48 gw=fd00:50::1"));
    EXPECT_TRUE(daemon_->waitForLog("IPv6 路由 DELETE: fd00:21::/64 gw=direct"));
}

struct FailureCase {
    const char* name;
    std::vector<DaemonRequest> before; // succeed first
    DaemonRequest failing;
    const char* expectedMessage;
};

TEST_F(RouteManagerTest, KernelRefusalsAndIPv6ValuesInIPv4RoutesAreCode3) {
    const std::vector<FailureCase> cases{
        {"duplicate host route",
         {addHostRoute("203.0.113.8", "192.168.50.1")},
         addHostRoute("203.0.113.8", "192.168.50.1"),
         "write(route ADD): File exists (17)"},
        {"duplicate net route",
         {addRoute("10.30.0.0", "255.255.0.0", {}, "utun0")},
         addRoute("10.30.0.0", "255.255.0.0", {}, "utun0"),
         "write(route ADD): File exists (17)"},
        {"duplicate IPv6 route",
         {addIPv6Route("fd00:30::", 64, {}, "utun0")},
         addIPv6Route("fd00:30::", 64, {}, "utun0"),
         "write(route6 ADD): File exists (17)"},
        {"missing host route", {}, removeHostRoute("203.0.113.9"), "write(route DELETE): No such process (3)"},
        {"missing net route", {}, removeRoute("10.31.0.0", "255.255.0.0"), "write(route DELETE): No such process (3)"},
        {"missing IPv6 route", {}, removeIPv6Route("fd00:31::", 64), "write(route6 DELETE): No such process (3)"},
        {"IPv6 host in an IPv4 route",
         {},
         addHostRoute("2001:db8::1", "192.168.50.1"),
         "无效的 IPv4 地址: 2001:db8::1"},
        {"IPv6 gateway in an IPv4 route",
         {},
         addHostRoute("203.0.113.10", "fd00:50::1"),
         "无效的 IPv4 地址: fd00:50::1"},
        {"IPv6 destination of a net route",
         {},
         addRoute("fd00:32::", "255.255.0.0", {}, "utun0"),
         "无效的 IPv4 地址: fd00:32::"},
        {"device that does not exist",
         {},
         addRoute("10.33.0.0", "255.255.0.0", {}, "nosuch0"),
         "write(route ADD): No such device (19)"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const DaemonRequest& request : c.before)
            ASSERT_FALSE(call(request).reply.has_error());
        const std::string before = routeTable() + routeTable(true);
        const DaemonReply reply = call(c.failing).reply;
        EXPECT_EQ(reply.error().code(), 3);
        EXPECT_EQ(reply.error().message(), c.expectedMessage);
        EXPECT_EQ(routeTable() + routeTable(true), before);
    }
}

// What a request's reply says: "ok", or its error code and message.
std::string outcomeText(const DaemonError* error) {
    return error ? std::to_string(error->code()) + " " + error->message() : "ok";
}

// Each route of a batch is answered, and changes the table, exactly as its own request would: the
// same rules in the same order, and a bad route in the middle fails alone.
TEST_F(RouteManagerTest, EachRouteOfABatchFaresAsItsOwnRequestWould) {
    ASSERT_FALSE(call(addRoute("10.40.9.0", "255.255.255.0", {}, "utun0")).reply.has_error()); // there before
    const std::vector<std::vector<DaemonRequest>> groups{
        {addRoute("10.40.1.0", "255.255.255.0", {}, "utun0"), addRoute("10.40.2.0", "255.255.255.0", "192.168.50.1"),
         addRoute("not-an-address", "255.255.255.0", {}, "utun0"), // a rule: code 1
         addRoute("10.40.3.0", "255.0.255.0", {}, "utun0"),        // a mask with a gap: the route manager's
         addRoute("10.40.9.0", "255.255.255.0", {}, "utun0"),      // already there
         addRoute("10.40.4.0", "255.255.255.0", {}, "nosuch0"), addRoute("fd00:40::", "255.255.255.0", {}, "utun0"),
         addRoute("10.40.1.0", "255.255.255.0", {}, "utun0"), // twice in one batch
         addRoute("10.40.5.0", "255.255.255.0", {}, "utun0")},
        {removeRoute("10.40.1.0", "255.255.255.0"), removeRoute("10.40.6.0", "255.255.255.0"),
         removeRoute("0.0.0.0", "0.0.0.0"), removeRoute("10.40.5.0", "bad"), removeRoute("10.40.5.0", "255.255.255.0")},
        {addIPv6Route("fd00:41::", 64, {}, "utun0"), addIPv6Route("fd00:42::", 129, {}, "utun0"),
         addIPv6Route("fd00:41::", 64, {}, "utun0"), addIPv6Route("fd00:43::", 64, "fd00:50::1")},
        {removeIPv6Route("fd00:41::", 64), removeIPv6Route("fd00:44::", 64), removeIPv6Route("::", 0)},
    };
    const std::string start = routeTable() + routeTable(true);

    std::vector<std::string> alone;
    std::vector<std::string> tablesAlone;
    for (const auto& group : groups) {
        for (const DaemonRequest& request : group) {
            const DaemonReply reply = call(request).reply;
            alone.push_back(outcomeText(reply.has_error() ? &reply.error() : nullptr));
        }
        tablesAlone.push_back(routeTable() + routeTable(true));
    }
    // Back to the start: what the requests left behind goes (the machine's way, not the daemon's).
    ns_->ipOrFail({"route", "del", "10.40.2.0/24"});
    ns_->ipOrFail({"-6", "route", "del", "fd00:43::/64"});
    ASSERT_EQ(routeTable() + routeTable(true), start);

    std::vector<std::string> batched;
    std::vector<std::string> tablesBatched;
    for (const auto& group : groups) {
        const DaemonReply reply = call(batchOf(group)).reply;
        ASSERT_FALSE(reply.has_error()) << reply.error().message();
        ASSERT_EQ(reply.route_outcomes().outcomes_size(), static_cast<int>(group.size()));
        for (const RouteOutcome& outcome : reply.route_outcomes().outcomes())
            batched.push_back(outcomeText(outcome.has_error() ? &outcome.error() : nullptr));
        tablesBatched.push_back(routeTable() + routeTable(true));
    }
    EXPECT_EQ(batched, alone);
    EXPECT_EQ(tablesBatched, tablesAlone);
    // Not a tautology of two equal failures: the good routes went in and out, the bad ones failed.
    EXPECT_EQ(std::count(alone.begin(), alone.end(), "ok"), 8);
    EXPECT_TRUE(hasRoute("10.40.2.0/24 via 192.168.50.1 dev eth0 proto static"));
    EXPECT_FALSE(hasRoute("10.40.1.0/24 dev utun0 proto static scope link"));
}

// A client splits a long batch into requests within the limits; the daemon answers each route of
// each; and even a request near the packet limit whose every route fails (each error repeating the
// route) is answered with an outcome per route in one packet.
TEST_F(RouteManagerTest, LongBatchesAreSplitAndEveryReplyFits) {
    std::vector<DaemonRequest> adds;
    std::vector<DaemonRequest> removes;
    for (int i = 0; i < 1000; ++i) {
        const std::string network = "172." + std::to_string(16 + i / 256) + "." + std::to_string(i % 256) + ".0";
        adds.push_back(addRoute(network, "255.255.255.0", {}, "utun0"));
        removes.push_back(removeRoute(network, "255.255.255.0"));
    }
    const std::string start = routeTable();
    for (const auto* batch : {&adds, &removes}) {
        const std::vector<DaemonRequest> requests = splitRouteBatch(batchOf(*batch));
        EXPECT_EQ(requests.size(), 4u);
        int done = 0;
        for (const DaemonRequest& request : requests) {
            EXPECT_LE(request.ByteSizeLong(), kMaxRouteRequestSize);
            const DaemonReply reply = call(request).reply;
            for (const RouteOutcome& outcome : reply.route_outcomes().outcomes())
                done += outcome.has_error() ? 0 : 1;
        }
        EXPECT_EQ(done, 1000);
        if (batch == &adds) {
            EXPECT_EQ(ns_->routes().size(),
                      start.empty() ? 1000u : 1000u + std::count(start.begin(), start.end(), '\n'));
            EXPECT_TRUE(hasRoute("172.19.231.0/24 dev utun0 proto static scope link"));
        }
    }
    EXPECT_EQ(routeTable(), start);

    // Routes whose every field is long and wrong: the client's split keeps each reply whole.
    std::vector<DaemonRequest> bad;
    for (int i = 0; i < 600; ++i)
        bad.push_back(addRoute(std::string(90, 'x') + std::to_string(i), "255.255.255.0", {}, "utun0"));
    for (const DaemonRequest& request : splitRouteBatch(batchOf(bad))) {
        const DaemonReply reply = call(request).reply;
        ASSERT_EQ(reply.route_outcomes().outcomes_size(), request.add_routes().routes_size());
        for (int i = 0; i < request.add_routes().routes_size(); ++i)
            EXPECT_EQ(reply.route_outcomes().outcomes(i).error().message(),
                      "无效的目标网络: " + request.add_routes().routes(i).destination());
    }
    // One unsplit request of another client, near the packet limit, all but its last route bad:
    // still one outcome per route in one packet, messages cut where needed.
    std::vector<DaemonRequest> unsplit;
    for (int i = 0; i < 1000; ++i)
        unsplit.push_back(addRoute(std::string(30, 'y') + std::to_string(i), "255.255.255.0", {}, "utun0"));
    unsplit.push_back(addRoute("10.41.0.0", "255.255.0.0", {}, "utun0"));
    const DaemonRequest huge = batchOf(unsplit);
    ASSERT_LT(huge.ByteSizeLong(), kMaxMessageSize);
    const DaemonReply reply = call(huge).reply;
    ASSERT_EQ(reply.route_outcomes().outcomes_size(), 1001);
    int cut = 0;
    for (int i = 0; i < 1000; ++i) {
        const DaemonError& error = reply.route_outcomes().outcomes(i).error();
        const std::string full = "无效的目标网络: " + unsplit[static_cast<size_t>(i)].add_route().destination();
        EXPECT_EQ(error.code(), 1);
        if (error.message() != full) {
            ++cut;
            EXPECT_TRUE(error.message().ends_with("…")) << error.message();
        }
    }
    EXPECT_GT(cut, 0);
    EXPECT_FALSE(reply.route_outcomes().outcomes(1000).has_error());
    EXPECT_TRUE(hasRoute("10.41.0.0/16 dev utun0 proto static scope link"));
}

// The uplink's default route is static (as a static network configuration makes it) and the
// kernel's subnet route sits beside it: no removal request may take either away.
TEST_F(RouteManagerTest, TheMachinesOwnRoutesSurviveEveryRemoval) {
    ns_->ipOrFail(
        {"route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "proto", "static", "metric", "100"});
    ns_->ipOrFail({"-6", "route", "add", "default", "via", "fd00:50::1", "dev", "eth0", "proto", "static"});
    const std::string machine = routeTable() + routeTable(true);

    const std::vector<FailureCase> cases{
        {"host bits under a zero mask", {}, removeRoute("10.78.0.0", "0.0.0.0"), "路由目标超出其掩码: 10.78.0.0/0"},
        {"the default route",
         {},
         removeRoute("0.0.0.0", "0.0.0.0"),
         "拒绝删除不是本守护进程添加的默认路由: 0.0.0.0/0.0.0.0"},
        {"the IPv6 default route", {}, removeIPv6Route("::", 0), "拒绝删除不是本守护进程添加的默认路由: ::/0"},
        {"IPv6 host bits under a zero prefix", {}, removeIPv6Route("fd00:78::", 0), "路由目标超出其掩码: fd00:78::/0"},
        {"adding with host bits under a zero mask",
         {},
         addRoute("10.78.0.0", "0.0.0.0", {}, "utun0"),
         "路由目标超出其掩码: 10.78.0.0/0"},
        {"the kernel's subnet route",
         {},
         removeRoute("192.168.50.0", "255.255.255.0"),
         "write(route DELETE): No such process (3)"},
        {"a host route through the kernel's subnet",
         {},
         removeHostRoute("192.168.50.7"),
         "write(route DELETE): No such process (3)"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DaemonReply reply = call(c.failing).reply;
        EXPECT_EQ(reply.error().code(), 3);
        EXPECT_EQ(reply.error().message(), c.expectedMessage);
        EXPECT_EQ(routeTable() + routeTable(true), machine);
    }
    EXPECT_EQ(call(getDefaultGateway()).reply.default_gateway().gateway(), "192.168.50.1");

    // A default route this daemon added is removed, and only that one.
    ASSERT_FALSE(call(addRoute("0.0.0.0", "0.0.0.0", {}, "utun0")).reply.has_error());
    EXPECT_FALSE(call(removeRoute("0.0.0.0", "0.0.0.0")).reply.has_error());
    EXPECT_EQ(routeTable() + routeTable(true), machine);

    // Added again, then gone with its device: its removal must not fall back on the uplink's.
    ASSERT_FALSE(call(addRoute("0.0.0.0", "0.0.0.0", {}, "utun0")).reply.has_error());
    tun_.reset();
    const std::string withoutTheTunnel = routeTable() + routeTable(true);
    EXPECT_EQ(call(removeRoute("0.0.0.0", "0.0.0.0")).reply.error().message(),
              "write(route DELETE): No such process (3)");
    EXPECT_EQ(routeTable() + routeTable(true), withoutTheTunnel);
    EXPECT_EQ(call(getDefaultGateway()).reply.default_gateway().gateway(), "192.168.50.1");
}

// A device name is looked up once and remembered: the tunnel device that goes away with its client
// and comes back under the same name, and an uplink renamed under a route, must not leave a route
// to the old index (an error) or to the renamed device (a route where nobody asked for one).
TEST_F(RouteManagerTest, ADeviceNameFollowsTheDeviceThatHasItNow) {
    ASSERT_FALSE(call(addRoute("10.30.0.0", "255.255.0.0", {}, "utun0")).reply.has_error());
    ASSERT_FALSE(call(addRoute("10.31.0.0", "255.255.0.0", {}, "eth0")).reply.has_error());

    tun_.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ns_->ip({"link", "show", "utun0"}).exitCode == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(ns_->ip({"link", "show", "utun0"}).exitCode, 0) << "the tunnel device outlived its descriptor";
    tun_ = call(createTunDevice(0)).fd;
    ASSERT_TRUE(tun_.valid());
    ASSERT_FALSE(call(configureInterface("utun0", "10.77.0.2", 1400, {}, "10.77.0.1")).reply.has_error());
    EXPECT_FALSE(call(addRoute("10.32.0.0", "255.255.0.0", {}, "utun0")).reply.has_error());
    EXPECT_TRUE(hasRoute("10.32.0.0/16 dev utun0 proto static scope link")) << routeTable();

    ns_->ipOrFail({"link", "set", "eth0", "down"});
    ns_->ipOrFail({"link", "set", "eth0", "name", "eth9"});
    ns_->ipOrFail({"link", "set", "eth9", "up"});
    EXPECT_TRUE(call(addRoute("10.33.0.0", "255.255.0.0", {}, "eth0")).reply.has_error());
    EXPECT_TRUE(call(addIPv6Route("fd00:33::", 64, {}, "eth0")).reply.has_error());
    EXPECT_EQ(routeTable().find("10.33.0.0"), std::string::npos) << routeTable();
    EXPECT_EQ(routeTable(true).find("fd00:33::"), std::string::npos) << routeTable(true);
}

TEST_F(RouteManagerTest, DefaultGatewayIsTheLowestMetricPhysicalUplink) {
    DaemonReply reply = call(getDefaultGateway()).reply;
    EXPECT_EQ(reply.error().code(), 3);
    EXPECT_EQ(reply.error().message(), "未找到物理默认网关");

    addUplink("eth1", "192.168.60.2/24");
    addUplink("docker0", "172.17.0.2/16");
    ns_->ipOrFail({"route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "metric", "200"});
    ns_->ipOrFail({"route", "add", "default", "via", "192.168.60.1", "dev", "eth1", "metric", "100"});
    // Virtual links in front of them are skipped, whatever their metric.
    ns_->ipOrFail({"route", "add", "default", "dev", "utun0", "metric", "5"});
    ns_->ipOrFail({"route", "add", "default", "via", "10.77.0.1", "dev", "utun0", "metric", "6"});
    ns_->ipOrFail({"route", "add", "default", "via", "172.17.0.1", "dev", "docker0", "metric", "7"});

    reply = call(getDefaultGateway()).reply;
    ASSERT_FALSE(reply.has_error()) << reply.error().message();
    EXPECT_EQ(reply.default_gateway().gateway(), "192.168.60.1");
    EXPECT_EQ(reply.default_gateway().interface_name(), "eth1");

    // The uplink goes away: the next one takes over.
    ns_->ipOrFail({"link", "del", "eth1"});
    reply = call(getDefaultGateway()).reply;
    EXPECT_EQ(reply.default_gateway().gateway(), "192.168.50.1");
    EXPECT_EQ(reply.default_gateway().interface_name(), "eth0");
}

} // namespace
} // namespace tavo::daemon::testing
