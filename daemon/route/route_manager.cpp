/*
 * Turns route requests into rtnetlink messages and sends them over one netlink socket, opened on
 * first use. Each add or remove builds a Request (action, family, destination bytes masked to the
 * network, prefix length, gateway bytes, output interface index). messageOf converts it, and a
 * refusal raises a RouteError that carries the kernel's errno. The prepare methods return a Change
 * instead, so apply can send a batch in one requestAll and report a failure for each change.
 * getDefaultGateway dumps the IPv4 routes and picks the lowest-metric default route that runs
 * through a device not named as virtual.
 */
#include "route/route_manager.h"

#include "daemon_log.h"
#include "linux/error_text.h"
#include "linux/netlink_socket.h"
#include "route/route_error.h"

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <string_view>
#include <vector>

namespace tavo::daemon {

namespace {

using RouteRequest = RouteManager::Request;
using Action = RouteRequest::Action;

// Interfaces that never carry the physical default route: tunnels, loopback, bridges, PPP, and the
// usual virtual links of containers and VPNs.
constexpr std::array<std::string_view, 9> kVirtualInterfacePrefixes{"utun", "lo", "bridge", "ppp",  "tap",
                                                                    "tun",  "wg", "docker", "virbr"};

// Text with an embedded NUL is refused, because inet_pton reads only up to it and would accept
// just the part before it.
in_addr parseIPv4(const std::string& text) {
    in_addr address{};
    if (text.find('\0') != std::string::npos || inet_pton(AF_INET, text.c_str(), &address) != 1)
        throw RouteError("无效的 IPv4 地址: " + text);
    return address;
}

in6_addr parseIPv6(const std::string& text) {
    in6_addr address{};
    if (text.find('\0') != std::string::npos || inet_pton(AF_INET6, text.c_str(), &address) != 1)
        throw RouteError("无效的 IPv6 地址: " + text);
    return address;
}

// rtnetlink takes a prefix length; a mask whose one bits are not contiguous has none.
uint8_t prefixLengthOf(const std::string& netmask) {
    const uint32_t mask = ntohl(parseIPv4(netmask).s_addr);
    const int ones = std::countl_one(mask);
    if (ones < 32 && (mask << ones) != 0)
        throw RouteError("无效的子网掩码: " + netmask);
    return static_cast<uint8_t>(ones);
}

std::vector<unsigned char> bytesOf(const void* data, size_t size) {
    const auto* begin = static_cast<const unsigned char*>(data);
    return {begin, begin + size};
}

// An address of the route's family as rtnetlink takes it (network byte order).
std::vector<unsigned char> addressBytes(uint8_t family, const std::string& text) {
    // Any family other than AF_INET is parsed as IPv6.
    if (family == AF_INET) {
        const in_addr address = parseIPv4(text);
        return bytesOf(&address, sizeof(address));
    }
    const in6_addr address = parseIPv6(text);
    return bytesOf(&address, sizeof(address));
}

std::string stepText(const RouteRequest& route) {
    const std::string family = route.family == AF_INET ? "route" : "route6";
    return "write(" + family + (route.action == Action::Add ? " ADD)" : " DELETE)");
}

// The request as rtnetlink takes it.
NetlinkMessage messageOf(const RouteRequest& route) {
    rtmsg header{};
    header.rtm_family = route.family;
    header.rtm_dst_len = route.prefixLength;
    header.rtm_table = RT_TABLE_MAIN;
    header.rtm_type = RTN_UNICAST;
    uint16_t type = RTM_DELROUTE;
    uint16_t flags = 0;
    if (route.action == Action::Add) {
        type = RTM_NEWROUTE;
        // EXCL: an existing route is an error (EEXIST), never silently replaced.
        flags = NLM_F_CREATE | NLM_F_EXCL;
        header.rtm_protocol = RTPROT_STATIC;
        // A route with an output interface and no gateway is on-link (link scope); one with a
        // gateway, or with neither, gets universe scope.
        header.rtm_scope = route.gateway.empty() && route.outputInterface ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE;
    } else {
        // Any scope, but only a static route: the kernel's, DHCP's and the router's stay.
        header.rtm_protocol = RTPROT_STATIC;
        header.rtm_scope = RT_SCOPE_NOWHERE;
    }

    NetlinkMessage message(type, flags, header);
    // Gateway and output interface are attached only when set, so a delete without them matches
    // the destination whatever its next hop.
    message.addAttribute(RTA_DST, route.destination.data(), route.destination.size());
    if (!route.gateway.empty())
        message.addAttribute(RTA_GATEWAY, route.gateway.data(), route.gateway.size());
    if (route.outputInterface)
        message.addUInt32(RTA_OIF, route.outputInterface);
    return message;
}

std::string actionWord(Action action) {
    return action == Action::Add ? "ADD" : "DELETE";
}

std::string lineIPv4(Action action, const std::string& destination, const std::string& netmask,
                     const std::optional<std::string>& gateway) {
    return "路由 " + actionWord(action) + ": " + destination + "/" + netmask + " gw=" + gateway.value_or("direct");
}

void logIPv4(Action action, const std::string& destination, const std::string& netmask,
             const std::optional<std::string>& gateway) {
    logDefault(LogCategory::Daemon, lineIPv4(action, destination, netmask, gateway));
}

std::string lineIPv6(Action action, const std::string& destination, int32_t prefixLen,
                     const std::optional<std::string>& gateway) {
    return "IPv6 路由 " + actionWord(action) + ": " + destination + "/" + std::to_string(prefixLen) +
           " gw=" + gateway.value_or("direct");
}

// The kernel answers ENOENT instead of ESRCH for some missing IPv6 routes (::/0 in a table without
// a default); a missing route is one failure, whatever its family.
int verdictOf(const RouteRequest& route, int error) {
    if (error == ENOENT && route.family == AF_INET6 && route.action == Action::Delete)
        return ESRCH;
    return error;
}

bool allZero(const std::vector<unsigned char>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char byte) { return byte == 0; });
}

// Masking host bits keeps a route within the network its mask names, except under a zero-length
// mask, where any destination would become the default route.
void refuseWidening(const std::vector<unsigned char>& destination, uint8_t prefixLength, const std::string& text) {
    if (prefixLength == 0 && !allZero(destination))
        throw RouteError("路由目标超出其掩码: " + text + "/0");
}

// The kernel refuses an IPv4 destination with host bits set (EINVAL) where IPv6 masks them itself:
// 10.1.2.3/255.0.0.0 is the network 10.0.0.0/8.
std::vector<unsigned char> networkOf(const std::string& destination, uint8_t prefixLength) {
    in_addr address = parseIPv4(destination);
    refuseWidening(bytesOf(&address, sizeof(address)), prefixLength, destination);
    const uint32_t mask = prefixLength == 0 ? 0 : ~uint32_t{0} << (32 - prefixLength);
    address.s_addr &= htonl(mask);
    return bytesOf(&address, sizeof(address));
}

RouteRequest ipv4Route(Action action, const std::string& destination, uint8_t prefixLength) {
    // No gateway and interface 0: the caller fills in the next hop afterwards, or sends it without
    // one.
    return RouteRequest{action, AF_INET, networkOf(destination, prefixLength), prefixLength, {}, 0};
}

RouteRequest ipv6Route(Action action, const std::string& destination, int32_t prefixLen) {
    const auto prefixLength = static_cast<uint8_t>(prefixLen);
    std::vector<unsigned char> address = addressBytes(AF_INET6, destination);
    refuseWidening(address, prefixLength, destination);
    return RouteRequest{action, AF_INET6, std::move(address), prefixLength, {}, 0};
}

struct DefaultRouteCandidate {
    uint32_t metric = 0;
    std::string router;
    unsigned interfaceIndex = 0;
};

// The first next hop of a multipath route.
void readMultipath(const rtattr* attribute, DefaultRouteCandidate& candidate) {
    const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attribute));
    // The next hop must fit in the attribute and claim at least its own header before its fields
    // or its nested attributes are read.
    if (RTA_PAYLOAD(attribute) < sizeof(rtnexthop) || hop->rtnh_len < sizeof(rtnexthop))
        return;
    candidate.interfaceIndex = static_cast<unsigned>(hop->rtnh_ifindex);
    // length covers only the nested attributes after the first rtnexthop header; later hops are
    // not read.
    int length = hop->rtnh_len - static_cast<int>(RTNH_LENGTH(0));
    for (const rtattr* inner = RTNH_DATA(hop); RTA_OK(inner, length); inner = RTA_NEXT(inner, length)) {
        if (inner->rta_type == RTA_GATEWAY && RTA_PAYLOAD(inner) == sizeof(in_addr)) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, RTA_DATA(inner), text, sizeof(text));
            candidate.router = text;
        }
    }
}

std::optional<DefaultRouteCandidate> defaultRouteOf(const nlmsghdr& header) {
    if (header.nlmsg_type != RTM_NEWROUTE)
        return std::nullopt;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&header));
    // Only IPv4 unicast routes with a zero-length destination count as default routes.
    if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
        return std::nullopt;

    // The header's table field holds only 8 bits; an RTA_TABLE attribute, when present, replaces
    // it with the full number. For that reason the table test waits until every attribute has been
    // read.
    uint32_t table = route->rtm_table;
    DefaultRouteCandidate candidate;
    int length = static_cast<int>(RTM_PAYLOAD(&header));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        const void* data = RTA_DATA(attribute);
        switch (attribute->rta_type) {
        case RTA_TABLE:
            table = *static_cast<const uint32_t*>(data);
            break;
        case RTA_PRIORITY:
            candidate.metric = *static_cast<const uint32_t*>(data);
            break;
        case RTA_OIF:
            candidate.interfaceIndex = *static_cast<const uint32_t*>(data);
            break;
        case RTA_MULTIPATH:
            readMultipath(attribute, candidate);
            break;
        case RTA_GATEWAY: {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, data, text, sizeof(text));
            candidate.router = text;
            break;
        }
        default:
            break;
        }
    }
    if (table != RT_TABLE_MAIN)
        return std::nullopt;
    return candidate;
}

bool isVirtualInterface(const std::string& name) {
    return std::any_of(kVirtualInterfacePrefixes.begin(), kVirtualInterfacePrefixes.end(),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

} // namespace

NetlinkSocket& RouteManager::netlink() {
    // The socket is opened on the first call and reused for every later request.
    if (!netlink_)
        netlink_.emplace();
    return *netlink_;
}

namespace {

RouteError openFailure(const RouteRequest& route, int error) {
    return RouteError(interfaceFormMessage(
        route.family == AF_INET ? "socket(NETLINK_ROUTE)" : "socket(NETLINK_ROUTE, AF_INET6)", error));
}

} // namespace

// Sends the request and returns the kernel's verdict: 0 or its errno.
int RouteManager::submit(const Request& route) {
    NetlinkMessage message = messageOf(route);
    const int error = netlink().request(message);
    // openFailed tells a socket that could not be opened apart from a request the kernel refused;
    // both arrive as the same error value.
    if (netlink().openFailed())
        throw openFailure(route, error);
    return verdictOf(route, error);
}

void RouteManager::send(const Request& route) {
    // Zero means the kernel accepted the request; any errno becomes a RouteError that names the
    // step.
    if (const int error = submit(route))
        throw RouteError(interfaceFormMessage(stepText(route), error));
}

void RouteManager::applyOne(const Change& change) {
    send(change.request);
    // The log line is written only after the kernel has accepted the change.
    logDefault(LogCategory::Daemon, change.logLine);
}

std::vector<std::optional<RouteError>> RouteManager::apply(const std::vector<Change>& changes) {
    std::vector<NetlinkMessage> messages;
    messages.reserve(changes.size());
    for (const Change& change : changes)
        messages.push_back(messageOf(change.request));
    // requestAll gives one verdict per message, in order, so index i ties each verdict back to its
    // Change.
    const std::vector<int> verdicts = netlink().requestAll(messages);
    const bool openFailed = netlink().openFailed();

    std::vector<std::optional<RouteError>> failures(changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        const Request& route = changes[i].request;
        // If the socket could not be opened, every change in the batch gets the open failure.
        if (openFailed)
            failures[i] = openFailure(route, verdicts[i]);
        else if (const int error = verdictOf(route, verdicts[i]))
            failures[i] = RouteError(interfaceFormMessage(stepText(route), error));
        else
            logDefault(LogCategory::Daemon, changes[i].logLine);
    }
    return failures;
}

// The next hop of a net route: the gateway wins over the device; the device alone makes a link route
// (index 0 when the system has no device of that name, which the kernel then refuses as a route
// without a next hop).
void RouteManager::setNextHop(Request& route, const std::optional<std::string>& gateway,
                              const std::optional<std::string>& device) {
    if (gateway)
        route.gateway = addressBytes(route.family, *gateway);
    else if (device)
        route.outputInterface = indexes_.indexOf(*device);
}

// The delete of a route added with this next hop. A device that is gone took its routes with it:
// without its index the delete would match any route of the destination, so none is sent.
void RouteManager::setAddedWith(Request& route, const std::optional<NextHop>& addedWith) {
    // Without addedWith the delete carries no next hop, so it matches the destination through any
    // next hop.
    if (!addedWith)
        return;
    setNextHop(route, addedWith->gateway, addedWith->device);
    // ESRCH is the errno of a missing route, so the caller sees the same failure as when the
    // kernel finds nothing to delete.
    if (!addedWith->gateway && addedWith->device && route.outputInterface == 0)
        throw RouteError(interfaceFormMessage(stepText(route), ESRCH));
}

RouteManager::Change RouteManager::prepareAddRoute(const std::string& destination, const std::string& netmask,
                                                   const std::optional<std::string>& gateway,
                                                   const std::optional<std::string>& device) {
    RouteRequest route = ipv4Route(Action::Add, destination, prefixLengthOf(netmask));
    setNextHop(route, gateway, device);
    // The log line shows the caller's destination and netmask text, while the request holds the
    // masked network.
    return {std::move(route), lineIPv4(Action::Add, destination, netmask, gateway)};
}

RouteManager::Change RouteManager::prepareRemoveRoute(const std::string& destination, const std::string& netmask,
                                                      const std::optional<NextHop>& addedWith) {
    RouteRequest route = ipv4Route(Action::Delete, destination, prefixLengthOf(netmask));
    setAddedWith(route, addedWith);
    // A removal's log line always reads gw=direct, whatever next hop the delete was limited to.
    return {std::move(route), lineIPv4(Action::Delete, destination, netmask, std::nullopt)};
}

void RouteManager::addRoute(const std::string& destination, const std::string& netmask,
                            const std::optional<std::string>& gateway, const std::optional<std::string>& device) {
    applyOne(prepareAddRoute(destination, netmask, gateway, device));
}

void RouteManager::removeRoute(const std::string& destination, const std::string& netmask,
                               const std::optional<NextHop>& addedWith) {
    applyOne(prepareRemoveRoute(destination, netmask, addedWith));
}

void RouteManager::addHostRoute(const std::string& host, const std::string& gateway) {
    // Unlike a net route, a host route always takes a gateway, and a /32 destination needs no
    // masking.
    RouteRequest route = ipv4Route(Action::Add, host, 32);
    route.gateway = addressBytes(AF_INET, gateway);
    send(route);
    logIPv4(Action::Add, host, "255.255.255.255", gateway);
}

void RouteManager::removeHostRoute(const std::string& host) {
    // With no next hop in the request, the delete matches a /32 route to host through any next
    // hop.
    send(ipv4Route(Action::Delete, host, 32));
    logIPv4(Action::Delete, host, "255.255.255.255", std::nullopt);
}

DefaultGateway RouteManager::getDefaultGateway() {
    rtmsg header{};
    header.rtm_family = AF_INET;
    // A dump request with an otherwise empty AF_INET header asks for every IPv4 route;
    // defaultRouteOf filters each answer.
    NetlinkMessage message(RTM_GETROUTE, NLM_F_DUMP, header);
    std::vector<DefaultRouteCandidate> candidates;
    const int error = netlink().dump(message, [&](const nlmsghdr& answer) {
        if (auto candidate = defaultRouteOf(answer))
            candidates.push_back(std::move(*candidate));
    });
    if (netlink().openFailed())
        throw RouteError(interfaceFormMessage("socket(NETLINK_ROUTE)", error));
    if (error)
        throw RouteError(interfaceFormMessage("RTM_GETROUTE", error));

    // stable_sort keeps the kernel's order among equal metrics, so a tie goes to the route listed
    // first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.metric < b.metric; });
    for (const DefaultRouteCandidate& candidate : candidates) {
        char name[IF_NAMESIZE] = {};
        // Skips candidates with no router, and those whose interface index no longer names a
        // device; tunnels and other virtual links are skipped next.
        if (candidate.router.empty() || !if_indextoname(candidate.interfaceIndex, name))
            continue;
        if (isVirtualInterface(name))
            continue;
        return DefaultGateway{candidate.router, name};
    }
    throw RouteError("未找到物理默认网关");
}

void RouteManager::addDefaultRouteHalf(Half half, const std::string& gateway, const std::string& device) {
    const char* destination = half == Half::Lower ? "0.0.0.0" : "128.0.0.0";
    RouteRequest route = ipv4Route(Action::Add, destination, 1);
    // Only the device is sent, so messageOf makes this a link-scope route; the gateway argument
    // appears only in the log line.
    route.outputInterface = indexes_.indexOf(device);
    send(route);
    logIPv4(Action::Add, destination, "128.0.0.0", gateway);
}

RouteManager::Change RouteManager::prepareAddIPv6Route(const std::string& destination, int32_t prefixLen,
                                                       const std::optional<std::string>& gateway,
                                                       const std::optional<std::string>& device) {
    // The IPv6 destination is sent unmasked, as the kernel masks IPv6 host bits itself; only a
    // zero prefix is checked, by refuseWidening.
    RouteRequest route = ipv6Route(Action::Add, destination, prefixLen);
    setNextHop(route, gateway, device);
    return {std::move(route), lineIPv6(Action::Add, destination, prefixLen, gateway)};
}

RouteManager::Change RouteManager::prepareRemoveIPv6Route(const std::string& destination, int32_t prefixLen,
                                                          const std::optional<NextHop>& addedWith) {
    RouteRequest route = ipv6Route(Action::Delete, destination, prefixLen);
    setAddedWith(route, addedWith);
    // Like the IPv4 removal, the log line reads gw=direct, and a device that is gone makes
    // setAddedWith throw before anything is sent.
    return {std::move(route), lineIPv6(Action::Delete, destination, prefixLen, std::nullopt)};
}

void RouteManager::addIPv6Route(const std::string& destination, int32_t prefixLen,
                                const std::optional<std::string>& gateway, const std::optional<std::string>& device) {
    applyOne(prepareAddIPv6Route(destination, prefixLen, gateway, device));
}

void RouteManager::removeIPv6Route(const std::string& destination, int32_t prefixLen,
                                   const std::optional<NextHop>& addedWith) {
    // Throws the RouteError from setAddedWith or from the kernel's refusal; the log line follows
    // only a success.
    applyOne(prepareRemoveIPv6Route(destination, prefixLen, addedWith));
}

} // namespace tavo::daemon
