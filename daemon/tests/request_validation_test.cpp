// The validation rules of every operation, as a client meets them: through the real socket of the
// real daemon. A failing case must answer code 1 with the exact message and change nothing; a
// passing case must get past validation (it may still fail later with code 3, e.g. for a device
// that does not exist in the test's namespace).

#include "tests/support/netns_fixture.h"

#include <fstream>
#include <sstream>

namespace tavo::daemon::testing {
namespace {

using Texts = std::vector<std::string>;

DaemonRequest configure(const std::string& device, const std::string& address, int32_t mtu = 1400,
                        std::optional<std::string> netmask = {}, std::optional<std::string> pointToPoint = {})
{
    DaemonRequest request;
    auto* r = request.mutable_configure_interface();
    r->set_device(device);
    r->set_address(address);
    if (netmask)
        r->set_netmask(*netmask);
    if (pointToPoint)
        r->set_point_to_point(*pointToPoint);
    r->set_mtu(mtu);
    return request;
}

DaemonRequest configureIPv6(const std::string& device, const std::string& address, int32_t prefixLen, int32_t mtu)
{
    DaemonRequest request;
    auto* r = request.mutable_configure_ipv6_interface();
    r->set_device(device);
    r->set_address(address);
    r->set_prefix_len(prefixLen);
    r->set_mtu(mtu);
    return request;
}

DaemonRequest addRoute(const std::string& destination, const std::string& netmask,
                       std::optional<std::string> gateway = {}, std::optional<std::string> device = {})
{
    DaemonRequest request;
    auto* r = request.mutable_add_route();
    r->set_destination(destination);
    r->set_netmask(netmask);
    if (gateway)
        r->set_gateway(*gateway);
    if (device)
        r->set_device(*device);
    return request;
}

DaemonRequest removeRoute(const std::string& destination, const std::string& netmask)
{
    DaemonRequest request;
    request.mutable_remove_route()->set_destination(destination);
    request.mutable_remove_route()->set_netmask(netmask);
    return request;
}

DaemonRequest addHostRoute(const std::string& host, const std::string& gateway)
{
    DaemonRequest request;
    request.mutable_add_host_route()->set_host(host);
    request.mutable_add_host_route()->set_gateway(gateway);
    return request;
}

DaemonRequest removeHostRoute(const std::string& host)
{
    DaemonRequest request;
    request.mutable_remove_host_route()->set_host(host);
    return request;
}

DaemonRequest setDefaultRoute(const std::string& gateway, const std::string& device)
{
    DaemonRequest request;
    request.mutable_set_default_route()->set_gateway(gateway);
    request.mutable_set_default_route()->set_device(device);
    return request;
}

DaemonRequest addIPv6Route(const std::string& destination, int32_t prefixLen,
                           std::optional<std::string> gateway = {}, std::optional<std::string> device = {})
{
    DaemonRequest request;
    auto* r = request.mutable_add_ipv6_route();
    r->set_destination(destination);
    r->set_prefix_len(prefixLen);
    if (gateway)
        r->set_gateway(*gateway);
    if (device)
        r->set_device(*device);
    return request;
}

DaemonRequest removeIPv6Route(const std::string& destination, int32_t prefixLen)
{
    DaemonRequest request;
    request.mutable_remove_ipv6_route()->set_destination(destination);
    request.mutable_remove_ipv6_route()->set_prefix_len(prefixLen);
    return request;
}

DaemonRequest setDNS(const std::string& device, const Texts& servers, const Texts& searchDomains = {},
                     const Texts& matchDomains = {})
{
    DaemonRequest request;
    auto* r = request.mutable_set_dns();
    r->set_device(device);
    for (const auto& server : servers)
        r->add_servers(server);
    for (const auto& domain : searchDomains)
        r->add_search_domains(domain);
    r->set_override_primary(true);
    for (const auto& domain : matchDomains)
        r->add_supplemental_match_domains(domain);
    return request;
}

DaemonRequest setIPv6DNS(const std::string& device, const Texts& servers, const Texts& searchDomains = {})
{
    DaemonRequest request;
    auto* r = request.mutable_set_ipv6_dns();
    r->set_device(device);
    for (const auto& server : servers)
        r->add_servers(server);
    for (const auto& domain : searchDomains)
        r->add_search_domains(domain);
    return request;
}

DaemonRequest resetDNS(const std::string& device)
{
    DaemonRequest request;
    request.mutable_reset_dns()->set_device(device);
    return request;
}

DaemonRequest setIPv4ServiceState(const std::string& device, const std::string& address,
                                  std::optional<std::string> router = {})
{
    DaemonRequest request;
    auto* r = request.mutable_set_ipv4_service_state();
    r->set_device(device);
    r->set_address(address);
    if (router)
        r->set_router(*router);
    return request;
}

DaemonRequest resetIPv4ServiceState(const std::string& device)
{
    DaemonRequest request;
    request.mutable_reset_ipv4_service_state()->set_device(device);
    return request;
}

DaemonRequest startMonitoring(const std::string& gateway, const std::string& device)
{
    DaemonRequest request;
    auto* r = request.mutable_start_network_monitoring();
    r->set_vpn_gateway(gateway);
    r->set_utun_device(device);
    r->set_utun_address("not validated");
    r->add_dns_servers("not validated either");
    r->set_network_mode(99);
    return request;
}

DaemonRequest teardown(const std::string& device, std::optional<std::string> address = {})
{
    DaemonRequest request;
    request.mutable_teardown()->set_device(device);
    if (address)
        request.mutable_teardown()->set_address(*address);
    return request;
}

struct ValidationCase {
    const char* name;
    DaemonRequest request;
    std::optional<std::string> expectedMessage; // nothing: passes validation
};

const std::string kLongDomain = std::string(254, 'a') + ".b"; // 256 characters

std::vector<ValidationCase> cases()
{
    using namespace std::string_literals;
    return {
        // interface name
        {"utun4 is a name", configure("utun4", "10.0.0.2"), {}},
        {"en0 is a name", configure("en0", "10.0.0.2"), {}},
        {"15 characters", configure("abcdefghijklmno", "10.0.0.2"), {}},
        {"starts with a digit", configure("4utun", "10.0.0.2"), "无效的接口名: 4utun"},
        {"hyphen", configure("utun-4", "10.0.0.2"), "无效的接口名: utun-4"},
        {"empty name", configure("", "10.0.0.2"), "无效的接口名: "},
        {"16 characters", configure("abcdefghijklmnop", "10.0.0.2"), "无效的接口名: abcdefghijklmnop"},
        {"trailing newline", configure("utun4\n", "10.0.0.2"), "无效的接口名: utun4\n"},
        {"non-ASCII letter", configure("ütun0", "10.0.0.2"), "无效的接口名: ütun0"},
        // configure IPv4
        {"bad address", configure("utun4", "10.0.0.256"), "无效的 IP 地址: 10.0.0.256"},
        {"IPv6 address in IPv4 configuration", configure("utun4", "fd00::2"), "无效的 IP 地址: fd00::2"},
        {"value exactly as received", configure("utun4", " 10.0.0.2"), "无效的 IP 地址:  10.0.0.2"},
        {"embedded NUL", configure("utun4", "10.0.0.2\0evil"s), "无效的 IP 地址: 10.0.0.2\0evil"s},
        {"bad netmask", configure("utun4", "10.0.0.2", 1400, "255.255.0"), "无效的子网掩码: 255.255.0"},
        {"bad point-to-point", configure("utun4", "10.0.0.2", 1400, {}, "x"), "无效的点对点地址: x"},
        {"MTU 575", configure("utun4", "10.0.0.2", 575), "无效的 MTU: 575"},
        {"MTU 65536", configure("utun4", "10.0.0.2", 65536), "无效的 MTU: 65536"},
        {"MTU -1", configure("utun4", "10.0.0.2", -1), "无效的 MTU: -1"},
        {"MTU 576", configure("utun4", "10.0.0.2", 576), {}},
        {"MTU 65535", configure("utun4", "10.0.0.2", 65535), {}},
        {"first failing rule wins", configure("4utun", "bad", 1), "无效的接口名: 4utun"},
        {"order: netmask before MTU", configure("utun4", "10.0.0.2", 1, "bad"), "无效的子网掩码: bad"},
        // configure IPv6
        {"IPv4 address in IPv6 configuration", configureIPv6("utun4", "10.0.0.2", 64, 1400), "无效的 IPv6 地址: 10.0.0.2"},
        {"prefix 0", configureIPv6("utun4", "fd00::2", 0, 1400), {}},
        {"prefix 128", configureIPv6("utun4", "fd00::2", 128, 1400), {}},
        {"prefix 129", configureIPv6("utun4", "fd00::2", 129, 1400), "无效的前缀长度: 129"},
        {"prefix -1", configureIPv6("utun4", "fd00::2", -1, 1400), "无效的前缀长度: -1"},
        {"IPv6 MTU", configureIPv6("utun4", "fd00::2", 64, 100), "无效的 MTU: 100"},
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
        {"IPv4 server for IPv6 DNS", setIPv6DNS("utun4", {"fd00::53", "10.0.0.53"}), "无效的 IPv6 DNS 服务器: 10.0.0.53"},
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

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

class RequestValidationTest : public NetnsDaemonTest {
protected:
    std::string systemState() const
    {
        return ns_->ip({"-o", "link", "show"}).out + ns_->ip({"-o", "addr", "show"}).out +
               ns_->ip({"route", "show", "table", "all"}).out +
               ns_->ip({"-6", "route", "show", "table", "all"}).out + readFile(daemon_->resolvConfPath());
    }
};

TEST_F(RequestValidationTest, EveryRuleThroughTheSocket)
{
    for (const ValidationCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string before = c.expectedMessage ? systemState() : std::string();
        const DaemonReply reply = call(c.request).reply;
        if (!c.expectedMessage) {
            EXPECT_NE(reply.error().code(), 1) << reply.error().message();
            continue;
        }
        EXPECT_EQ(reply.error().code(), 1);
        EXPECT_EQ(reply.error().message(), *c.expectedMessage);
        EXPECT_EQ(systemState(), before) << "a request that failed validation changed the system";
    }
}

} // namespace
} // namespace tavo::daemon::testing
