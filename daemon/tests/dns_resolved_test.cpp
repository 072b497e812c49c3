// The systemd-resolved DNS backend against a real resolved: the test process enters private mount
// and network namespaces, scripts/testbed/resolved-env starts a private system bus and resolved
// (unpacked by scripts/install-deps, never installed) inside them, and a temporary resolv.conf
// naming resolved's stub is bind-mounted over /etc/resolv.conf.

#include "dns/dns_error.h"
#include "dns/dns_manager.h"
#include "dns/resolved_backend.h"
#include "monitor/network_change_monitor.h"
#include "route/route_manager.h"
#include "tests/support/captured_log.h"
#include "tests/support/event_loop.h"
#include "tests/support/mounted_resolv_conf.h"
#include "tests/support/private_namespaces.h"
#include "tests/support/shell_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tavo::daemon::testing {
namespace {

namespace fs = std::filesystem;

// Name of the TUN device that SetUp creates; the tests hand it to DNSManager and resolvectl, and
// the log check in the prepend test spells it out inside the key "resolve1:link/utun5".
const std::string kTunnel = "utun5";

std::string repositoryRoot() {
    // Not from __FILE__: with ccache's base_dir that path is relative to the build directory.
    return TAVO_SOURCE_DIR;
}

// The TAVO_RESOLVED_DIR environment variable, when set, replaces the default cache path; the skip
// check in SetUp and every resolvectl call build their paths under this directory.
std::string resolvedDirectory() {
    const char* dir = std::getenv("TAVO_RESOLVED_DIR");
    return dir ? dir : "/var/cache/tavo-testbed/systemd-resolved";
}

class ResolvedBackendTest : public ::testing::Test {
protected:
    // The skip checks come first, so nothing is changed without root or without the unpacked
    // resolved. The namespaces are entered before the mount and the links, so both land only in
    // the private namespaces. Resolved is started only after the links exist, and its bus address
    // is exported before any resolvectl call or backend use.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: runs systemd-resolved in a private network and mount namespace";
        if (!fs::exists(resolvedDirectory() + "/lib/systemd/systemd-resolved"))
            GTEST_SKIP() << "systemd-resolved is not unpacked in " << resolvedDirectory()
                         << " (scripts/install-deps does it)";
        ASSERT_TRUE(enterPrivateNamespaces()) << "unshare(CLONE_NEWNS | CLONE_NEWNET) failed";
        ASSERT_TRUE(resolvConf_.mount("nameserver 127.0.0.53\noptions edns0 trust-ad\n"))
            << "mount --bind over /etc/resolv.conf failed";

        // The physical network, and the tunnel with its descriptor held open so that it has carrier.
        ASSERT_TRUE(run("ip link set lo up"));
        // wlan0 plays the physical link: it gets an address and the default route, and resolvectl
        // later gives it the network's DNS server.
        ASSERT_TRUE(run("ip link add wlan0 type veth peer name wlan0p"));
        ASSERT_TRUE(run("ip addr add 10.1.0.2/24 dev wlan0"));
        ASSERT_TRUE(run("ip link set wlan0 up && ip link set wlan0p up"));
        ASSERT_TRUE(run("ip route add default via 10.1.0.1 dev wlan0"));
        // O_CLOEXEC keeps the descriptor out of the programs that run and commandOutput execute;
        // tun_ holds it until TearDown closes it.
        tun_ = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        ASSERT_GE(tun_, 0);
        ifreq request{};
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        // The ifreq is zero-initialised, and copying at most IFNAMSIZ - 1 bytes keeps its last
        // byte as the name's terminator.
        std::strncpy(request.ifr_name, kTunnel.c_str(), IFNAMSIZ - 1);
        ASSERT_EQ(::ioctl(tun_, TUNSETIFF, &request), 0);
        ASSERT_TRUE(run("ip addr add 192.168.231.7/32 dev " + kTunnel + " && ip link set " + kTunnel + " up"));

        // "2>&1" puts the script's errors into the captured text, so the ASSERT below shows them.
        // started_ is set before that check, so TearDown stops resolved-env even when the output
        // is not what was expected.
        const std::string start = commandOutput(repositoryRoot() + "/scripts/testbed/resolved-env start " +
                                                resolvConf_.directory() + " 2>&1");
        started_ = true;
        const std::string prefix = "DBUS_SYSTEM_BUS_ADDRESS=";
        // rfind(prefix, 0) == 0 holds only when the output begins with the prefix. The bus address
        // is the rest of the text with its trailing newlines cut off.
        ASSERT_EQ(start.rfind(prefix, 0), 0u) << start;
        std::string address = start.substr(prefix.size());
        address.erase(address.find_last_not_of('\n') + 1);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);

        // What the network's DHCP client would tell resolved about the physical link.
        ASSERT_TRUE(resolvectl("dns wlan0 192.168.1.1"));
        // The event loop comes last; tests pass it to DNSManager::create, watchChanges and
        // NetworkChangeMonitor.
        ASSERT_GE(sd_event_new(&event_), 0);
    }

    // A guard protects each resource, because SetUp may have stopped after any step. Deleting
    // wlan0 also removes its veth peer, and if the link was never made the failed command is
    // ignored.
    void TearDown() override {
        if (event_)
            sd_event_unref(event_);
        if (started_)
            run(repositoryRoot() + "/scripts/testbed/resolved-env stop " + resolvConf_.directory());
        if (tun_ >= 0)
            ::close(tun_);
        run("ip link del wlan0");
    }

    // This is the resolvectl from the unpacked tree; it reaches the private resolved through
    // DBUS_SYSTEM_BUS_ADDRESS, which SetUp exports.
    static bool resolvectl(const std::string& arguments) {
        return run(resolvedDirectory() + "/usr/bin/resolvectl " + arguments);
    }

    // What resolvectl reports for one link ("Link 3 (utun5): a b" → "a b").
    static std::string linkSetting(const std::string& what, const std::string& link) {
        // If the output holds no "): ", for example after an error, the result is "", so a failed
        // query reads the same as an empty setting.
        std::string line = commandOutput(resolvedDirectory() + "/usr/bin/resolvectl " + what + " " + link);
        auto colon = line.find("): ");
        line = colon == std::string::npos ? "" : line.substr(colon + 3);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        return line;
    }

    // Holds the bind mount, and the directory handed to resolved-env start and stop.
    MountedResolvConf resolvConf_;
    bool started_ = false;
    int tun_ = -1;
    sd_event* event_ = nullptr;
};

// DNSManager::create picks the backend itself; serviceId is expected to be wlan0's kernel
// interface index written in decimal.
TEST_F(ResolvedBackendTest, IsChosenWhenResolvConfNamesItsStubAndFindsThePhysicalLink) {
    auto manager = DNSManager::create(event_);
    EXPECT_EQ(manager->backendName(), "systemd-resolved");

    auto physical = manager->findDefaultPhysicalDNS();
    ASSERT_TRUE(physical.has_value());
    EXPECT_EQ(physical->device, "wlan0");
    EXPECT_EQ(physical->serviceId, std::to_string(if_nametoindex("wlan0")));
    EXPECT_EQ(physical->servers, std::vector<std::string>{"192.168.1.1"});
}

// The fourth argument false asks for a prepend rather than an override. The second identical
// setDNS must log no second prepend line, and after resetDNS the tunnel link is empty again and
// only the physical server remains.
TEST_F(ResolvedBackendTest, PrependPutsTheServersOnTheTunnelLinkOnceAndResetRevertsIt) {
    DNSManager manager(std::make_unique<ResolvedBackend>());
    CapturedLog log;

    manager.setDNS(kTunnel, {"10.8.0.1"}, {}, false, {});
    EXPECT_EQ(linkSetting("dns", kTunnel), "10.8.0.1");
    EXPECT_EQ(linkSetting("default-route", kTunnel), "yes");
    EXPECT_EQ(linkSetting("domain", kTunnel), "") << "no \"~.\": the physical servers stay in use";
    EXPECT_EQ(linkSetting("dns", "wlan0"), "192.168.1.1") << "the physical link is never rewritten";
    EXPECT_EQ(manager.modifiedDNSKeys(), std::vector<std::string>{"resolve1:link/" + kTunnel});
    EXPECT_EQ(manager.getDefaultDNSServers(), (std::vector<std::string>{"10.8.0.1", "192.168.1.1"}));

    manager.setDNS(kTunnel, {"10.8.0.1"}, {}, false, {});
    EXPECT_EQ(count(log.text(), "VPN DNS 已前插: key=resolve1:link/utun5, merged=10.8.0.1,192.168.1.1\n"), 1)
        << log.text();

    manager.resetDNS(kTunnel);
    EXPECT_EQ(linkSetting("dns", kTunnel), "");
    EXPECT_EQ(linkSetting("dns", "wlan0"), "192.168.1.1");
    EXPECT_TRUE(manager.modifiedDNSKeys().empty());
    EXPECT_EQ(manager.getDefaultDNSServers(), std::vector<std::string>{"192.168.1.1"});
}

TEST_F(ResolvedBackendTest, OverrideRoutesEveryNameToTheTunnelAndIPv6ServersMergeIn) {
    DNSManager manager(std::make_unique<ResolvedBackend>());

    manager.setDNS(kTunnel, {"10.8.0.1"}, {"corp.example"}, true, {"lab.example", ""});
    EXPECT_EQ(linkSetting("dns", kTunnel), "10.8.0.1");
    EXPECT_EQ(linkSetting("domain", kTunnel), "corp.example ~lab.example ~.");
    EXPECT_EQ(linkSetting("default-route", kTunnel), "yes");
    EXPECT_EQ(manager.getDefaultDNSServers(), std::vector<std::string>{"192.168.1.1"})
        << "the physical service is the one under the override";

    manager.setIPv6DNS(kTunnel, {"fd00::53"}, {"corp.example", "eng.example"});
    EXPECT_EQ(linkSetting("dns", kTunnel), "10.8.0.1 fd00::53");
    EXPECT_EQ(linkSetting("domain", kTunnel), "corp.example eng.example ~lab.example ~.");

    manager.resetDNS(kTunnel);
    EXPECT_EQ(linkSetting("dns", kTunnel), "");
    EXPECT_EQ(linkSetting("domain", kTunnel), "");
    EXPECT_EQ(linkSetting("dns", "wlan0"), "192.168.1.1");
}

// Resolved has no link named utun77, so setDNS throws a DNSError whose description names the link.
TEST_F(ResolvedBackendTest, SetDnsOnALinkResolvedDoesNotKnowFails) {
    DNSManager manager(std::make_unique<ResolvedBackend>());
    try {
        manager.setDNS("utun77", {"10.8.0.1"}, {}, true, {});
        FAIL() << "expected DNSError";
    } catch (const DNSError& error) {
        EXPECT_EQ(error.errorDescription, "设置 DNS 失败: utun77");
    }
}

// A DNS change of the physical link reaches the split-tunnel monitor through resolved's change
// signal; the re-prepend then finds the tunnel's servers in front and writes nothing.
TEST_F(ResolvedBackendTest, PhysicalDnsChangeInSplitModeDoesNotLoop) {
    DNSManager manager(std::make_unique<ResolvedBackend>());
    RouteManager routes;
    manager.setDNS(kTunnel, {"10.8.0.1"}, {}, false, {});
    int changes = 0;
    auto watch = manager.watchChanges(event_, [&](const std::string& key) {
        EXPECT_TRUE(key.ends_with("/DNS")) << key;
        ++changes;
    });
    ASSERT_NE(watch, nullptr);
    NetworkChangeMonitor monitor(event_, routes, manager);
    monitor.start("203.0.113.10", kTunnel, "192.168.231.7", {"10.8.0.1"}, 2);
    settle(event_);
    CapturedLog log;

    ASSERT_TRUE(resolvectl("dns wlan0 192.168.1.2"));
    settle(event_);

    EXPECT_GT(changes, 0) << "resolved's change signal was not delivered";
    // The default list takes in the new physical server behind the tunnel's one, while no prepend
    // line appears in the log.
    EXPECT_EQ(manager.getDefaultDNSServers(), (std::vector<std::string>{"10.8.0.1", "192.168.1.2"}));
    EXPECT_EQ(count(log.text(), "VPN DNS 已前插"), 0) << log.text();
    EXPECT_EQ(count(log.text(), "WiFi 切换后分流 DNS 已重新前插"), 0) << log.text();
    monitor.stop();
}

} // namespace
} // namespace tavo::daemon::testing
