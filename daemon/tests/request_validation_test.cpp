// The validation rules of every operation, as a client meets them: through the real socket of the
// real daemon. A failing case must answer code 1 with the exact message and change nothing; a
// passing case must get past validation (it may still fail later with code 3, e.g. for a device
// that does not exist in the test's namespace).

#include "tests/support/daemon_requests.h"
#include "tests/support/files.h"
#include "tests/support/netns_fixture.h"

namespace tavo::daemon::testing {
namespace {

// The gateway and the device are the only arguments validated; the others carry values that would fail.
DaemonRequest startMonitoring(const std::string& gateway, const std::string& device) {
    // Every argument other than the gateway and the device gets a fixed value, so the monitor
    // cases differ only in those two. The case with a valid gateway and device expects to pass
    // validation, which is what shows these fixed values go unchecked.
    return startNetworkMonitoring(gateway, device, "not validated", {"not validated either"}, 99);
}

// One request and what validation must answer to it. The name is passed to SCOPED_TRACE, so a
// failing assertion names its case.
struct ValidationCase {
    const char* name;
    DaemonRequest request;
    // When set, the reply must carry code 1 and this exact text, byte for byte, including a
    // trailing newline, leading or trailing spaces and an embedded NUL. When empty, any code other
    // than 1 counts as passing.
    std::optional<std::string> expectedMessage; // nothing: passes validation
};

// 254 + 2 gives 256 characters. The case that uses it expects a rejection whose message repeats
// the whole value.
const std::string kLongDomain = std::string(254, 'a') + ".b"; // 256 characters

std::vector<ValidationCase> cases() {
    using namespace std::string_literals;
    // The cases fix the edges of each range. Names of 15 characters pass and 16 fail. MTU 576 and
    // 65535 pass while 575, 65536 and -1 fail. IPv6 prefixes 0 and 128 pass while 129 and -1 fail.
    // Two cases with several bad fields fix the order: the interface name is checked before the
    // address, and the netmask before the MTU. The remove-route cases expect a message with no
    // value appended.
    return {
        // interface name
        {"utun4 is a name", configureInterface("utun4", "10.0.0.2"), {}},
        {"en0 is a name", configureInterface("en0", "10.0.0.2"), {}},
        {"15 characters", configureInterface("abcdefghijklmno", "10.0.0.2"), {}},
        {"starts with a digit", configureInterface("4utun", "10.0.0.2"), "无效的接口名: 4utun"},
        {"hyphen", configureInterface("utun-4", "10.0.0.2"), "无效的接口名: utun-4"},
        {"empty name", configureInterface("", "10.0.0.2"), "无效的接口名: "},
        {"16 characters", configureInterface("abcdefghijklmnop", "10.0.0.2"), "无效的接口名: abcdefghijklmnop"},
        {"trailing newline", configureInterface("utun4\n", "10.0.0.2"), "无效的接口名: utun4\n"},
        {"non-ASCII letter", configureInterface("ütun0", "10.0.0.2"), "无效的接口名: ütun0"},
        // configure IPv4
        {"bad address", configureInterface("utun4", "10.0.0.256"), "无效的 IP 地址: 10.0.0.256"},
        {"IPv6 address in IPv4 configuration", configureInterface("utun4", "fd00::2"), "无效的 IP 地址: fd00::2"},
        {"value exactly as received", configureInterface("utun4", " 10.0.0.2"), "无效的 IP 地址:  10.0.0.2"},
        {"embedded NUL", configureInterface("utun4", "10.0.0.2\0evil"s), "无效的 IP 地址: 10.0.0.2\0evil"s},
        {"bad netmask", configureInterface("utun4", "10.0.0.2", 1400, "255.255.0"), "无效的子网掩码: 255.255.0"},
        {"bad point-to-point", configureInterface("utun4", "10.0.0.2", 1400, {}, "x"), "无效的点对点地址: x"},
        {"MTU 575", configureInterface("utun4", "10.0.0.2", 575), "无效的 MTU: 575"},
        {"MTU 65536", configureInterface("utun4", "10.0.0.2", 65536), "无效的 MTU: 65536"},
        {"MTU -1", configureInterface("utun4", "10.0.0.2", -1), "无效的 MTU: -1"},
        {"MTU 576", configureInterface("utun4", "10.0.0.2", 576), {}},
        {"MTU 65535", configureInterface("utun4", "10.0.0.2", 65535), {}},
        {"first failing rule wins", configureInterface("4utun", "bad", 1), "无效的接口名: 4utun"},
        {"order: netmask before MTU", configureInterface("utun4", "10.0.0.2", 1, "bad"), "无效的子网掩码: bad"},
        // configure IPv6
        {"IPv4 address in IPv6 configuration", configureIPv6Interface("utun4", "10.0.0.2", 64, 1400),
         "无效的 IPv6 地址: 10.0.0.2"},
        {"prefix 0", configureIPv6Interface("utun4", "fd00::2", 0, 1400), {}},
        {"prefix 128", configureIPv6Interface("utun4", "fd00::2", 128, 1400), {}},
        {"prefix 129", configureIPv6Interface("utun4", "fd00::2", 129, 1400), "无效的前缀长度: 129"},
        {"prefix -1", configureIPv6Interface("utun4", "fd00::2", -1, 1400), "无效的前缀长度: -1"},
        {"IPv6 MTU", configureIPv6Interface("utun4", "fd00::2", 64, 100), "无效的 MTU: 100"},
        // routes
        {"bad destination", addRoute("10.0.0", "255.0.0.0"), "无效的目标网络: 10.0.0"},
        {"IPv6 netmask", addRoute("10.0.0.0", "ffff::"), "无效的子网掩码: ffff::"},
        {"bad gateway", addRoute("10.0.0.0", "255.0.0.0", "gw"), "无效的网关: gw"},
        {"bad route device", addRoute("10.0.0.0", "255.0.0.0", {}, "utun 0"), "无效的接口名: utun 0"},
        {"IPv6 destination passes validation", addRoute("fd00::", "255.0.0.0", {}, "utun4"), {}},
        {"remove route: bad netmask", removeRoute("10.0.0.0", "255.0.0.256"), "无效的路由参数"},
        {"remove route: bad destination", removeRoute("x", "255.0.0.0"), "无效的路由参数"},
        {"bad host", addHostRoute("host", "10.0.0.1"), "无效的主机地址: host"},
        {"bad host route gateway", addHostRoute("10.0.0.9", "10.0.0.1/32"), "无效的网关: 10.0.0.1/32"},
        {"IPv6 host route gateway passes validation", addHostRoute("10.0.0.9", "fd00::1"), {}},
        {"remove host route: bad host", removeHostRoute("10.0.0.9 "), "无效的主机地址: 10.0.0.9 "},
        {"IPv6 default gateway", setDefaultRoute("fd00::1", "utun4"), "无效的网关: fd00::1"},
        {"default route device", setDefaultRoute("10.0.0.1", ""), "无效的接口名: "},
        {"IPv4 IPv6-route destination", addIPv6Route("10.0.0.0", 64), "无效的 IPv6 目标: 10.0.0.0"},
        {"IPv6 route prefix 129", addIPv6Route("fd00::", 129), "无效的前缀长度: 129"},
        {"IPv4 IPv6-route gateway", addIPv6Route("fd00::", 64, "10.0.0.1"), "无效的 IPv6 网关: 10.0.0.1"},
        {"IPv6 route device", addIPv6Route("fd00::", 64, {}, "-"), "无效的接口名: -"},
        {"remove IPv6 route: destination", removeIPv6Route("fd00::g", 64), "无效的 IPv6 目标: fd00::g"},
        {"remove IPv6 route: prefix -1", removeIPv6Route("fd00::", -1), "无效的前缀长度: -1"},
        // DNS
        {"DNS device", setDNS("utun_4", {"10.0.0.53"}), "无效的接口名: utun_4"},
        {"mixed DNS servers", setDNS("utun4", {"10.0.0.53", "fd00::53"}, {"corp.example"}, {""}), {}},
        {"bad DNS server", setDNS("utun4", {"10.0.0.53", "dns"}), "无效的 DNS 服务器: dns"},
        {"one-letter search domain", setDNS("utun4", {"10.0.0.53"}, {"a"}), "无效的搜索域: a"},
        {"256-character search domain", setDNS("utun4", {}, {kLongDomain}), "无效的搜索域: " + kLongDomain},
        {"match domain with leading hyphen", setDNS("utun4", {}, {}, {"", "-corp"}), "无效的匹配域: -corp"},
        {"IPv4 server for IPv6 DNS", setIPv6DNS("utun4", {"fd00::53", "10.0.0.53"}),
         "无效的 IPv6 DNS 服务器: 10.0.0.53"},
        {"IPv6 DNS search domain", setIPv6DNS("utun4", {"fd00::53"}, {"corp."}), "无效的搜索域: corp."},
        {"reset DNS device", resetDNS("1"), "无效的接口名: 1"},
        {"service state address", setIPv4ServiceState("utun4", "fd00::2"), "无效的地址: fd00::2"},
        {"service state router", setIPv4ServiceState("utun4", "10.0.0.2", "r"), "无效的路由器地址: r"},
        {"reset service state device", resetIPv4ServiceState("utun4!"), "无效的接口名: utun4!"},
        // monitor and teardown
        {"monitor gateway", startMonitoring("vpn.example", "utun4"), "无效的 VPN 网关地址: vpn.example"},
        {"monitor device", startMonitoring("203.0.113.1", "utun4 "), "无效的接口名: utun4 "},
        {"monitor: address, servers and mode are not validated", startMonitoring("fd00::1", "utun4"), {}},
        {"teardown device", teardown("", "10.0.0.2"), "无效的接口名: "},
        {"teardown address is not validated", teardown("utun4", "not an address"), {}},
    };
}

class RequestValidationTest : public NetnsDaemonTest {
protected:
    // The state compared around each rejected request is what snapshot() captures of the namespace
    // plus the text of the daemon's resolv.conf. A rejected route, address or DNS change would
    // therefore show up as a difference.
    std::string systemState() const { return ns_->snapshot() + readFile(daemon_->resolvConfPath()); }
};

TEST_F(RequestValidationTest, EveryRuleThroughTheSocket) {
    // All cases share one daemon and one namespace and run in list order, so a passing case can
    // leave changes behind. Because the state is captured again for each failing case, such
    // leftovers cannot make a later case fail.
    for (const ValidationCase& c : cases()) {
        SCOPED_TRACE(c.name);
        // The state is read only for cases expected to fail, since passing cases are not compared.
        // It is read before the call, so any change the call makes shows up afterwards.
        const std::string before = c.expectedMessage ? systemState() : std::string();
        const DaemonReply reply = call(c.request).reply;
        if (!c.expectedMessage) {
            // Only code 1 is ruled out. A success and a later code 3, such as for a device missing
            // from the namespace, both count as passing validation. The streamed message shows
            // which rule answered when this fails.
            EXPECT_NE(reply.error().code(), 1) << reply.error().message();
            continue;
        }
        // The code and the message are checked separately. A reply with the right text but another
        // code still fails, and so does one with code 1 from a different rule.
        EXPECT_EQ(reply.error().code(), 1);
        EXPECT_EQ(reply.error().message(), *c.expectedMessage);
        // Catches a request that was rejected with the right message yet still changed routes,
        // addresses or DNS before or after its validation failed.
        EXPECT_EQ(systemState(), before) << "a request that failed validation changed the system";
    }
}

} // namespace
} // namespace tavo::daemon::testing
