/*
 * Asks the kernel over a NETLINK_ROUTE socket for every IPv4 route, keeps the default routes of
 * the main table that name an output interface, and turns them into interface names in priority
 * order with virtual interfaces dropped. dumpDefaultRoutes sends the request and reads the
 * replies, parseRoute reads one message's attributes, and withDefaultRoute sorts, resolves names
 * and removes repeats. A failing socket, send or receive yields a shorter or empty list, never an
 * error.
 */
#include "dns/physical_links.h"

#include "linux/unique_fd.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace tavo::daemon {
namespace {

// Index 0 marks a rejected route; priority stays 0 when the route has no RTA_PRIORITY attribute,
// which sorts it first.
struct DefaultRoute {
    int index = 0;
    uint32_t priority = 0;
};

bool sendDumpRequest(int fd) {
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    // The dump flag asks for every route; the family limits it to IPv4, and the other route fields
    // stay zero.
    request.route.rtm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // Succeeds only when the whole request went out as one datagram.
    return ::sendto(fd, &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) ==
           static_cast<ssize_t>(sizeof(request));
}

// A default route of the main table with an output interface, or index 0.
DefaultRoute parseRoute(const nlmsghdr* header) {
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
        return {};
    // The header's table field is 8 bits; an RTA_TABLE attribute, which can hold larger ids,
    // overrides it.
    uint32_t table = route->rtm_table;
    DefaultRoute result;
    int length = static_cast<int>(RTM_PAYLOAD(header));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        const void* data = RTA_DATA(attribute);
        switch (attribute->rta_type) {
        case RTA_TABLE:
            std::memcpy(&table, data, sizeof(table));
            break;
        case RTA_OIF:
            std::memcpy(&result.index, data, sizeof(result.index));
            break;
        case RTA_PRIORITY:
            std::memcpy(&result.priority, data, sizeof(result.priority));
            break;
        default:
            break;
        }
    }
    // Checked after the loop because RTA_TABLE may come after RTA_OIF.
    if (table != RT_TABLE_MAIN)
        return {};
    return result;
}

std::vector<DefaultRoute> dumpDefaultRoutes() {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd || !sendDumpRequest(fd.get()))
        return {};
    std::vector<DefaultRoute> routes;
    // A dump can span several reads, so reading goes on until DONE, ERROR, or a failed or empty
    // recv.
    std::array<char, 16384> buffer{};
    for (;;) {
        ssize_t received = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
        // The socket is blocking, so recv waits for the kernel; an error or 0 ends with what was
        // collected.
        if (received <= 0)
            return routes;
        int length = static_cast<int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR)
                return routes;
            if (header->nlmsg_type != RTM_NEWROUTE)
                continue;
            DefaultRoute route = parseRoute(header);
            // Routes without an RTA_OIF attribute, like rejected ones, have index 0 and are
            // dropped.
            if (route.index != 0)
                routes.push_back(route);
        }
    }
}

} // namespace

bool PhysicalLinks::isVirtualInterfaceName(std::string_view name) {
    // Prefix matches, so "lo" also matches any name starting with those letters, e.g. "wg0",
    // "docker0" and "tun0" all count as virtual.
    static constexpr std::array<std::string_view, 9> prefixes{"utun", "lo", "bridge", "ppp",  "tap",
                                                              "tun",  "wg", "docker", "virbr"};
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

std::vector<PhysicalLink> PhysicalLinks::withDefaultRoute() {
    auto routes = dumpDefaultRoutes();
    // Lower priority comes first and equal priorities keep the kernel's order, e.g. wlan0 at 600
    // and eth0 at 100 give eth0, wlan0.
    std::stable_sort(routes.begin(), routes.end(),
                     [](const DefaultRoute& a, const DefaultRoute& b) { return a.priority < b.priority; });
    std::vector<PhysicalLink> links;
    for (const auto& route : routes) {
        char name[IF_NAMESIZE] = {};
        // An interface removed since the dump has no name and is skipped.
        if (::if_indextoname(static_cast<unsigned>(route.index), name) == nullptr)
            continue;
        if (isVirtualInterfaceName(name))
            continue;
        // An interface with several default routes keeps the position of its lowest-priority one.
        bool known = std::any_of(links.begin(), links.end(),
                                 [&](const PhysicalLink& link) { return link.index == route.index; });
        if (!known)
            links.push_back({route.index, name});
    }
    return links;
}

} // namespace tavo::daemon
