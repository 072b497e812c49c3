// The worker's network plan: which daemon requests follow from the library's IP information, and
// that clean-up removes exactly what the daemon accepted.

#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"
#include "core/vpn/data/platform/desktop/worker/openconnect_network_configurator.h"
#include "platform/platform_exception.h"
#include "support/recording_host_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo::vpn {
namespace {

using test::RecordingHostChannel;

// oc_ip_info with its route lists, built from plain texts.
class IpInfo {
public:
    // The defaults describe a full tunnel: no split includes or excludes, no DNS, an IPv4 address
    // with its netmask, a tunnel gateway that the tests expect as the host route's target, and an
    // MTU of 1434 that later appears unchanged in the interface request.
    IpInfo() {
        info_.addr = "192.168.231.7";
        info_.netmask = "255.255.255.0";
        info_.gateway_addr = const_cast<char*>("10.231.0.1");
        info_.mtu = 1434;
    }

    // Replaces any list set earlier rather than adding to it. The nodes live in includes_, so this
    // IpInfo must stay alive until the configurator has read the list.
    IpInfo& includes(std::vector<const char*> routes) {
        info_.split_includes = list(includes_, routes);
        return *this;
    }
    IpInfo& excludes(std::vector<const char*> routes) {
        info_.split_excludes = list(excludes_, routes);
        return *this;
    }
    // Takes at most three servers and drops the rest. Slots not filled stay null from the
    // value-initialised info_, which is how "no pushed DNS" is expressed.
    IpInfo& dns(std::vector<const char*> servers) {
        for (size_t i = 0; i < servers.size() && i < 3; ++i)
            info_.dns[i] = servers[i];
        return *this;
    }
    // Lets a test set single fields such as mtu, addr6 or netmask6 before handing the info to
    // configure.
    oc_ip_info* operator->() { return &info_; }
    const oc_ip_info* get() const { return &info_; }

private:
    // Builds the singly linked list in `storage`: each node's next points at the following node
    // and the last one keeps nullptr. For example, two routes give storage[0].next == &storage[1]
    // and storage[1].next == nullptr. No routes returns nullptr, so the field reads as an empty
    // list.
    static oc_split_include* list(std::deque<oc_split_include>& storage, const std::vector<const char*>& routes) {
        storage.clear();
        for (const char* route : routes)
            storage.push_back(oc_split_include{route, nullptr});
        // Writing the bound as i + 1 < size keeps the unsigned arithmetic from wrapping when
        // storage is empty.
        for (size_t i = 0; i + 1 < storage.size(); ++i)
            storage[i].next = &storage[i + 1];
        return storage.empty() ? nullptr : &storage.front();
    }

    // Value-initialised so that every pointer not set by the builders (addr6, netmask6, dns, split
    // lists) starts as nullptr.
    oc_ip_info info_{};
    std::deque<oc_split_include> includes_;
    std::deque<oc_split_include> excludes_;
};

class NetworkConfiguratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        channel_->answer(QStringLiteral("daemonGetDefaultGateway"), [](const QVariantMap&) {
            return QVariantMap{{QStringLiteral("gateway"), QStringLiteral("10.0.0.1")},
                               {QStringLiteral("device"), QStringLiteral("eth0")}};
        });
        // The connection the monitoring keeper watches: the daemon stays for the whole test.
        channel_->answer(QStringLiteral("daemonOpenWatch"), [this](const QVariantMap&) -> QVariant {
            // One end of the pair is kept in daemonEnds_, so the watched connection stays open for
            // the whole test. The other end's descriptor is what the fake daemon hands back.
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
                throw PlatformException(QStringLiteral("XPC_ERROR"));
            daemonEnds_.emplace_back(pair[0]);
            return QVariantMap{{QStringLiteral("fd"), qint64(pair[1])}};
        });
        // By default every route batch succeeds for all of its routes. refuseRoutes is called with
        // an empty refusal list for each IPv4/IPv6 add and remove method.
        for (const char* batch :
             {"daemonAddRoutes", "daemonRemoveRoutes", "daemonAddIPv6Routes", "daemonRemoveIPv6Routes"})
            refuseRoutes(QString::fromLatin1(batch), {});
        // The configurator uses this name as the device for the interface and for routes that go
        // into the tunnel.
        configurator_._tunDevice = QStringLiteral("utun3");
    }

    // Answers a batch method with an outcome per route: a failure for the destinations given, done
    // for every other one.
    void refuseRoutes(const QString& method, const QStringList& refused) {
        // Produces one outcome per route, in the order of the request. A null QVariant means done;
        // a map with code and message means that route failed.
        channel_->answer(method, [refused](const QVariantMap& arguments) {
            QVariantList outcomes;
            for (const QVariant& route : arguments.value(QStringLiteral("routes")).toList()) {
                if (refused.contains(route.toMap().value(QStringLiteral("destination")).toString()))
                    outcomes << QVariantMap{{QStringLiteral("code"), QStringLiteral("DAEMON_ERROR")},
                                            {QStringLiteral("message"), QStringLiteral("exists")}};
                else
                    outcomes << QVariant();
            }
            return outcomes;
        });
    }

    // The routes of every call to a batch method, in order.
    QList<QVariantMap> routesOf(const QString& method) const {
        // Routes of all calls are joined into one list in call order, so a test cannot tell one
        // batch from two without also checking callsTo.
        QList<QVariantMap> result;
        for (const auto& call : channel_->callsTo(method))
            for (const QVariant& route : call.arguments.value(QStringLiteral("routes")).toList())
                result << route.toMap();
        return result;
    }

    void configure(const IpInfo& info) {
        // Each TunInfo the configurator reports is collected in tunInfos_ for later checks.
        configurator_._configureNetwork(info.get(), [this](const TunInfo& tunInfo) { tunInfos_.push_back(tunInfo); });
    }

    // A new attempt on a worker of its own.
    void restart() {
        // Dropping the recorded calls means that argumentsOf and routesOf only see the new
        // attempt.
        channel_->clearCalls();
        // A fresh configurator forgets the routes the previous attempt recorded. The tunnel device
        // has to be set again because the new object does not carry it over.
        configurator_ = OpenConnectNetworkConfigurator();
        configurator_._tunDevice = QStringLiteral("utun3");
    }

    void failOn(const QString& method) {
        // Every later call to `method` throws a DAEMON_ERROR PlatformException, which takes the
        // place of whatever answer was installed before.
        channel_->answer(method, [](const QVariantMap&) -> QVariant {
            throw PlatformException(QStringLiteral("DAEMON_ERROR"), QStringLiteral("refused"));
        });
    }

    QList<QVariantMap> argumentsOf(const QString& method) const {
        QList<QVariantMap> result;
        for (const auto& call : channel_->callsTo(method))
            result << call.arguments;
        return result;
    }

    // Declared before scope_ so that it already exists when scope_ is constructed from it.
    std::shared_ptr<RecordingHostChannel> channel_ = std::make_shared<RecordingHostChannel>();
    // Keeps channel_ in place for the fixture's lifetime, so the configurator's daemon requests
    // end up recorded on channel_.
    TAVODaemonManager::ThreadChannelScope scope_{channel_};
    std::vector<daemon::UniqueFd> daemonEnds_;
    OpenConnectNetworkConfigurator configurator_;
    std::vector<TunInfo> tunInfos_;
};

// Builds an expected route entry. Gateway and device are QVariants so that a test can pass a null
// value for "none".
QVariantMap route(const char* destination, const char* netmask, QVariant gateway, QVariant device) {
    return {{QStringLiteral("destination"), QString::fromLatin1(destination)},
            {QStringLiteral("netmask"), QString::fromLatin1(netmask)},
            {QStringLiteral("gateway"), gateway},
            {QStringLiteral("device"), device}};
}

TEST_F(NetworkConfiguratorTest, FullTunnelWithPushedDnsOverridesTheResolverAndTakesTheDefaultRoute) {
    configure(IpInfo().dns({"192.168.231.1", "192.168.231.2"}));

    // The exact order of daemon requests, from the gateway lookup to opening the watch connection.
    EXPECT_EQ(channel_->methods(),
              (QStringList{"daemonGetDefaultGateway", "daemonAddHostRoute", "daemonConfigureInterface",
                           "daemonSetDefaultRoute", "daemonSetDNS", "daemonSetIPv4ServiceState",
                           "startNetworkMonitoring", "daemonOpenWatch"}));
    EXPECT_EQ(argumentsOf("daemonAddHostRoute").front(),
              (QVariantMap{{"host", "10.231.0.1"}, {"gateway", "10.0.0.1"}}));
    EXPECT_EQ(argumentsOf("daemonConfigureInterface").front(), (QVariantMap{{"device", "utun3"},
                                                                            {"address", "192.168.231.7"},
                                                                            {"mtu", qint64(1434)},
                                                                            {"netmask", "255.255.255.0"},
                                                                            {"pointToPoint", QVariant()}}));
    EXPECT_EQ(argumentsOf("daemonSetDNS").front().value("overridePrimary"), true);
    EXPECT_EQ(argumentsOf("daemonSetDNS").front().value("servers"), (QStringList{"192.168.231.1", "192.168.231.2"}));
    EXPECT_EQ(argumentsOf("startNetworkMonitoring").front().value("networkMode"), qint64(0));
    ASSERT_EQ(tunInfos_.size(), 1u);
    EXPECT_EQ(tunInfos_[0].value("address"), QStringLiteral("192.168.231.7"));
    EXPECT_TRUE(configurator_._isFullTunnel);
}

TEST_F(NetworkConfiguratorTest, SplitRoutesGoThroughTheTunnelWithTheirNetmasks) {
    configure(IpInfo().includes({"10.0.0.0/8", "172.16.0.0/255.240.0.0"}).dns({"192.168.231.1"}));

    EXPECT_EQ(routesOf("daemonAddRoutes"),
              (QList<QVariantMap>{route("10.0.0.0", "255.0.0.0", QVariant(), "utun3"),
                                  route("172.16.0.0", "255.240.0.0", QVariant(), "utun3")}));
    EXPECT_EQ(channel_->callsTo("daemonAddRoutes").size(), 1);
    EXPECT_TRUE(argumentsOf("daemonSetDefaultRoute").isEmpty());
    EXPECT_TRUE(argumentsOf("daemonSetIPv4ServiceState").isEmpty());
    EXPECT_EQ(argumentsOf("daemonSetDNS").front().value("overridePrimary"), false);
    EXPECT_EQ(argumentsOf("startNetworkMonitoring").front().value("networkMode"), qint64(2));
}

TEST_F(NetworkConfiguratorTest, ADefaultRouteAmongTheIncludesMakesAFullTunnel) {
    configure(IpInfo().includes({"0.0.0.0/0", "10.0.0.0/8"}));
    EXPECT_TRUE(configurator_._isFullTunnel);
    EXPECT_EQ(routesOf("daemonAddRoutes"), (QList<QVariantMap>{route("10.0.0.0", "255.0.0.0", QVariant(), "utun3")}));
    EXPECT_EQ(argumentsOf("daemonSetDefaultRoute").size(), 1);
}

// With no pushed DNS in a full tunnel, the servers from daemonGetDefaultDNSServers are installed
// as an override. Monitoring then gets an empty dnsServers list and mode 1.
TEST_F(NetworkConfiguratorTest, FullTunnelWithoutPushedDnsInstallsThePhysicalServers) {
    channel_->answer(QStringLiteral("daemonGetDefaultDNSServers"),
                     [](const QVariantMap&) { return QStringList{"9.9.9.9"}; });
    configure(IpInfo());
    EXPECT_EQ(argumentsOf("daemonSetDNS").front().value("servers"), QStringList{"9.9.9.9"});
    EXPECT_EQ(argumentsOf("daemonSetDNS").front().value("overridePrimary"), true);
    const QVariantMap monitor = argumentsOf("startNetworkMonitoring").front();
    EXPECT_EQ(monitor.value("dnsServers"), QStringList());
    EXPECT_EQ(monitor.value("networkMode"), qint64(1));
}

// A split tunnel without pushed DNS neither queries nor sets DNS servers, and runs in mode 3.
TEST_F(NetworkConfiguratorTest, SplitTunnelWithoutPushedDnsAsksForNoDns) {
    configure(IpInfo().includes({"10.0.0.0/8"}));
    EXPECT_TRUE(argumentsOf("daemonSetDNS").isEmpty());
    EXPECT_TRUE(argumentsOf("daemonGetDefaultDNSServers").isEmpty());
    EXPECT_EQ(argumentsOf("startNetworkMonitoring").front().value("networkMode"), qint64(3));
}

TEST_F(NetworkConfiguratorTest, ExcludeRoutesLeaveThroughThePhysicalNetwork) {
    configure(IpInfo().includes({"10.0.0.0/8"}).excludes({"192.168.1.0/24", "fd00::/8"}));
    EXPECT_EQ(routesOf("daemonAddRoutes").last(), route("192.168.1.0", "255.255.255.0", "10.0.0.1", QVariant()));
    EXPECT_EQ(routesOf("daemonAddIPv6Routes"),
              (QList<QVariantMap>{
                  {{"destination", "fd00::"}, {"prefixLen", qint64(8)}, {"gateway", QVariant()}, {"device", "eth0"}}}));
}

TEST_F(NetworkConfiguratorTest, MalformedRoutesAreSkippedAndAnUnreadablePrefixMeans128) {
    configure(IpInfo().includes({"10.1.2.3", "10.0.0.0/8/1", "2001:db8::/abc"}));
    EXPECT_TRUE(routesOf("daemonAddRoutes").isEmpty());
    ASSERT_EQ(routesOf("daemonAddIPv6Routes").size(), 1);
    EXPECT_EQ(routesOf("daemonAddIPv6Routes").front().value("prefixLen"), qint64(128));
    EXPECT_EQ(routesOf("daemonAddIPv6Routes").front().value("device"), "utun3");
}

TEST_F(NetworkConfiguratorTest, InterfaceParameters) {
    IpInfo info;
    // An MTU of 0 falls back to 1500, and that value is used for both the IPv4 and the IPv6
    // interface request.
    info->mtu = 0;
    info->addr6 = "fd00::7";
    info->netmask6 = "fd00::7/64";
    configure(info);
    EXPECT_EQ(argumentsOf("daemonConfigureInterface").front().value("mtu"), qint64(1500));
    EXPECT_EQ(
        argumentsOf("daemonConfigureIPv6Interface").front(),
        (QVariantMap{{"device", "utun3"}, {"address", "fd00::7"}, {"prefixLen", qint64(64)}, {"mtu", qint64(1500)}}));
}

TEST_F(NetworkConfiguratorTest, TheTunnelsIPv6AddressComesFromAddr6OrElseFromAnAddressPrefixNetmask6) {
    struct Case {
        const char* addr6;
        const char* netmask6;
        std::optional<QVariantMap> expected;
    };
    const auto request = [](const char* address, qint64 prefix) {
        return QVariantMap{{"device", "utun3"}, {"address", address}, {"prefixLen", prefix}, {"mtu", qint64(1434)}};
    };
    // addr6 wins when set. Otherwise the address part of netmask6 is used, but only if it has a
    // slash and an IPv6 address. No slash, an empty address, an IPv4 value or null gives no IPv6
    // interface request.
    const std::vector<Case> cases{
        {"fd00::7", "fd00::7/64", request("fd00::7", 64)},
        // What an ocserv gateway delivers: the address only in netmask6.
        {nullptr, "fd00:231::2/64", request("fd00:231::2", 64)},
        {"", "fd00:231::2/64", request("fd00:231::2", 64)},
        {nullptr, "fd00:231::2", std::nullopt},
        {nullptr, "/64", std::nullopt},
        {nullptr, "192.168.1.2/24", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case needs its own attempt, or the requests of earlier cases would be counted.
        restart();
        IpInfo info;
        info->addr6 = c.addr6;
        info->netmask6 = c.netmask6;
        configure(info);
        const QList<QVariantMap> requests = argumentsOf("daemonConfigureIPv6Interface");
        // Labels a failure with the case's inputs, writing "null" for a missing pointer.
        const std::string label = std::string(c.addr6 ? c.addr6 : "null") + " / " + (c.netmask6 ? c.netmask6 : "null");
        if (c.expected) {
            ASSERT_EQ(requests.size(), 1) << label;
            EXPECT_EQ(requests.front(), *c.expected) << label;
        } else {
            EXPECT_TRUE(requests.isEmpty()) << label;
        }
    }
}

TEST_F(NetworkConfiguratorTest, FullTunnelWithAnIPv6AddressRoutesIPv6ThroughTheTunnelUntilCleanup) {
    IpInfo info;
    info->netmask6 = "fd00:231::2/64";
    configure(info);
    // The IPv6 default is installed as the two halves ::/1 and 8000::/1, each with its own
    // single-route request through the tunnel.
    const QList<QVariantMap> halves{
        {{"destination", "::"}, {"prefixLen", qint64(1)}, {"gateway", QVariant()}, {"device", "utun3"}},
        {{"destination", "8000::"}, {"prefixLen", qint64(1)}, {"gateway", QVariant()}, {"device", "utun3"}}};
    EXPECT_EQ(argumentsOf("daemonAddIPv6Route"), halves);

    // Clean-up removes both halves in one IPv6 removal batch. Each removal entry carries only
    // destination and prefix length.
    configurator_._cleanupNetwork();
    EXPECT_EQ(routesOf("daemonRemoveIPv6Routes"),
              (QList<QVariantMap>{{{"destination", "::"}, {"prefixLen", qint64(1)}},
                                  {{"destination", "8000::"}, {"prefixLen", qint64(1)}}}));
}

TEST_F(NetworkConfiguratorTest, IPv6HalfDefaultsOnlyForAFullTunnelWithAnIPv6Address) {
    IpInfo split;
    split->netmask6 = "fd00:231::2/64";
    // The IPv6 address alone is not enough: a split tunnel gets no IPv6 halves.
    configure(split.includes({"10.0.0.0/8"}));
    EXPECT_TRUE(argumentsOf("daemonAddIPv6Route").isEmpty());

    restart();
    // A full tunnel without an IPv6 address gets none either.
    configure(IpInfo()); // full tunnel, IPv4 only
    EXPECT_TRUE(argumentsOf("daemonAddIPv6Route").isEmpty());
}

TEST_F(NetworkConfiguratorTest, WithoutAPhysicalGatewayThereIsNoAntiLoopRoute) {
    // If the gateway lookup fails, there is no host route, and the exclude route carries neither
    // gateway nor device.
    failOn(QStringLiteral("daemonGetDefaultGateway"));
    configure(IpInfo().excludes({"192.168.1.0/24"}));
    EXPECT_TRUE(argumentsOf("daemonAddHostRoute").isEmpty());
    EXPECT_EQ(routesOf("daemonAddRoutes").front(), route("192.168.1.0", "255.255.255.0", QVariant(), QVariant()));
    // The monitor still watches the gateway.
    EXPECT_EQ(argumentsOf("startNetworkMonitoring").size(), 1);
}

TEST_F(NetworkConfiguratorTest, CleanupRemovesExactlyWhatTheDaemonAccepted) {
    refuseRoutes(QStringLiteral("daemonAddRoutes"), {QStringLiteral("172.16.0.0")});
    failOn(QStringLiteral("daemonSetDefaultRoute"));
    // The calls made so far belong to configuration. Only the ones after this index are clean-up.
    configure(IpInfo().includes({"0.0.0.0/0", "10.0.0.0/8", "172.16.0.0/12"}).excludes({"192.168.1.0/24", "fd00::/8"}));
    const qsizetype before = channel_->calls().size();

    configurator_._cleanupNetwork();
    // Expected clean-up order: IPv4 batch removal, IPv6 batch removal, the two IPv4 /1 halves one
    // by one, then stop monitoring, the host route and teardown.
    QStringList cleanup = channel_->methods().mid(before);
    EXPECT_EQ(cleanup,
              (QStringList{"daemonRemoveRoutes", "daemonRemoveIPv6Routes", "daemonRemoveRoute", "daemonRemoveRoute",
                           "stopNetworkMonitoring", "daemonRemoveHostRoute", "daemonTeardown"}));
    // Include routes, then exclude routes; the refused one is not removed.
    EXPECT_EQ(routesOf("daemonRemoveRoutes"),
              (QList<QVariantMap>{{{"destination", "10.0.0.0"}, {"netmask", "255.0.0.0"}},
                                  {{"destination", "192.168.1.0"}, {"netmask", "255.255.255.0"}}}));
    EXPECT_EQ(routesOf("daemonRemoveIPv6Routes"),
              (QList<QVariantMap>{{{"destination", "fd00::"}, {"prefixLen", qint64(8)}}}));
    EXPECT_EQ(argumentsOf("daemonRemoveRoute"),
              (QList<QVariantMap>{{{"destination", "0.0.0.0"}, {"netmask", "128.0.0.0"}},
                                  {{"destination", "128.0.0.0"}, {"netmask", "128.0.0.0"}}}));
    // Teardown names the device and the IPv4 address that were configured.
    EXPECT_EQ(argumentsOf("daemonTeardown").front(), (QVariantMap{{"device", "utun3"}, {"address", "192.168.231.7"}}));
}

// A batch the daemon could not answer route by route (unreachable, or an answer without an outcome
// per route) counts as refused for every route in it: clean-up asks to remove none of them.
TEST_F(NetworkConfiguratorTest, ARouteBatchWithoutAnOutcomePerRouteRecordsNone) {
    // Three answers that give no usable outcome per route: a throw, one outcome for a two-route
    // batch, and a value that is not a list.
    const std::vector<std::pair<const char*, RecordingHostChannel::Answer>> answers{
        {"unreachable", [](const QVariantMap&) -> QVariant { throw PlatformException(QStringLiteral("XPC_ERROR")); }},
        {"one outcome short", [](const QVariantMap&) -> QVariant { return QVariantList{QVariant()}; }},
        {"no list", [](const QVariantMap&) -> QVariant { return QVariant(); }},
    };
    for (const auto& [label, answer] : answers) {
        // Each answer gets a fresh attempt, so routes recorded in an earlier case cannot leak into
        // this one.
        restart();
        channel_->answer(QStringLiteral("daemonAddRoutes"), answer);
        configure(IpInfo().includes({"10.0.0.0/8", "10.1.0.0/16"}));
        // No include route is recorded as accepted, so clean-up has nothing to remove.
        EXPECT_TRUE(configurator_._includeRoutes.isEmpty()) << label;
        configurator_._cleanupNetwork();
        EXPECT_TRUE(channel_->callsTo(QStringLiteral("daemonRemoveRoutes")).isEmpty()) << label;
    }
}

TEST_F(NetworkConfiguratorTest, NoIpInformationMeansNoRequests) {
    // With a null info the configurator returns before any daemon request, including the gateway
    // lookup.
    configurator_._configureNetwork(nullptr, [](const TunInfo&) {});
    EXPECT_TRUE(channel_->calls().isEmpty());
}

TEST(NetworkConfiguratorHelpers, PrefixToNetmask) {
    // Prefixes are clamped: negative values give all zeros, values above 32 give all ones. For
    // example, 20 gives 8+8+4 one-bits, which is 255.255.240.0.
    const std::vector<std::pair<int, const char*>> cases{
        {-1, "0.0.0.0"},         {0, "0.0.0.0"},          {1, "128.0.0.0"},       {20, "255.255.240.0"},
        {31, "255.255.255.254"}, {32, "255.255.255.255"}, {40, "255.255.255.255"}};
    for (const auto& [prefix, netmask] : cases)
        EXPECT_EQ(OpenConnectNetworkConfigurator::_prefixToNetmask(prefix), QString::fromLatin1(netmask)) << prefix;
}

// Only a readable number after a slash is used. Null, empty, no slash or a non-numeric suffix all
// give 128.
TEST(NetworkConfiguratorHelpers, IPv6PrefixLength) {
    EXPECT_EQ(OpenConnectNetworkConfigurator::_extractIPv6PrefixLen("fe80::1/64"), 64);
    EXPECT_EQ(OpenConnectNetworkConfigurator::_extractIPv6PrefixLen(nullptr), 128);
    EXPECT_EQ(OpenConnectNetworkConfigurator::_extractIPv6PrefixLen(""), 128);
    EXPECT_EQ(OpenConnectNetworkConfigurator::_extractIPv6PrefixLen("fe80::1"), 128);
    EXPECT_EQ(OpenConnectNetworkConfigurator::_extractIPv6PrefixLen("fe80::1/x"), 128);
}

} // namespace
} // namespace tavo::vpn
