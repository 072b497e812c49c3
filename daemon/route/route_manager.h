#pragma once

#include "linux/interface_indexes.h"
#include "linux/netlink_socket.h"
#include "route/route_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo::daemon {

struct DefaultGateway {
    std::string router;
    std::string interfaceName;
};

// The next hop a route was added with: its delete then matches that route and no other one of the
// same destination (the gateway wins over the device, as when adding).
struct NextHop {
    std::optional<std::string> gateway;
    std::optional<std::string> device;
};

// Adds and deletes routes of the main table through rtnetlink, on one netlink socket kept for the
// manager's life (and one more for the link reports that keep device indexes current); the kernel's
// verdict (the netlink ack) decides
// success, so a duplicate add fails with EEXIST and a missing delete with ESRCH. Deletes match only
// static routes (the kind this daemon adds): the kernel's own routes and those of DHCP or router
// advertisements are never removed. A destination with bits outside a zero-length mask is refused:
// masked, it would name the default route. Every failure is thrown as RouteError. Used from one
// thread at a time. The sockets are opened on first use and belong to the network namespace of
// that thread then.
class RouteManager {
public:
    // Net route; gateway wins over device when both are given, device alone makes a link route.
    void addRoute(const std::string& destination, const std::string& netmask, const std::optional<std::string>& gateway,
                  const std::optional<std::string>& device);
    void removeRoute(const std::string& destination, const std::string& netmask,
                     const std::optional<NextHop>& addedWith = std::nullopt);

    void addHostRoute(const std::string& host, const std::string& gateway);
    void removeHostRoute(const std::string& host);

    // The physical default route: the IPv4 default routes of the main table in metric order,
    // skipping tunnels, bridges and other virtual interfaces.
    DefaultGateway getDefaultGateway();

    // One of the two half-default routes 0.0.0.0/1 and 128.0.0.0/1 that set the default route, as a
    // device route over the tunnel; the gateway is only reported in the log, a point-to-point
    // tunnel needs no next hop. The caller adds the upper half only once the lower one is in.
    enum class Half { Lower, Upper };
    void addDefaultRouteHalf(Half half, const std::string& gateway, const std::string& device);

    void addIPv6Route(const std::string& destination, int32_t prefixLen, const std::optional<std::string>& gateway,
                      const std::optional<std::string>& device);
    void removeIPv6Route(const std::string& destination, int32_t prefixLen,
                         const std::optional<NextHop>& addedWith = std::nullopt);

    // One route request: destination/prefix, then the optional gateway or output interface.
    struct Request {
        enum class Action { Add, Delete } action;
        uint8_t family;
        std::vector<unsigned char> destination;
        uint8_t prefixLength;
        std::vector<unsigned char> gateway; // empty: none
        unsigned outputInterface = 0;       // 0: none
    };

    // A route change built (addresses parsed, next hop found) but not yet sent, with the line its
    // success is logged with. Preparing throws the RouteError the operation itself would throw.
    struct Change {
        Request request;
        std::string logLine;
    };
    Change prepareAddRoute(const std::string& destination, const std::string& netmask,
                           const std::optional<std::string>& gateway, const std::optional<std::string>& device);
    Change prepareRemoveRoute(const std::string& destination, const std::string& netmask,
                              const std::optional<NextHop>& addedWith = std::nullopt);
    Change prepareAddIPv6Route(const std::string& destination, int32_t prefixLen,
                               const std::optional<std::string>& gateway, const std::optional<std::string>& device);
    Change prepareRemoveIPv6Route(const std::string& destination, int32_t prefixLen,
                                  const std::optional<NextHop>& addedWith = std::nullopt);

    // Sends the changes back to back on the one socket and returns each one's failure (the error
    // the operation alone would throw) or nothing, in order; each change made is logged as the
    // operation alone logs it.
    std::vector<std::optional<RouteError>> apply(const std::vector<Change>& changes);

private:
    void applyOne(const Change& change);
    int submit(const Request& route);
    void send(const Request& route);
    void setNextHop(Request& route, const std::optional<std::string>& gateway,
                    const std::optional<std::string>& device);
    void setAddedWith(Request& route, const std::optional<NextHop>& addedWith);

    NetlinkSocket& netlink();

    std::optional<NetlinkSocket> netlink_;
    InterfaceIndexes indexes_;
};

} // namespace tavo::daemon
