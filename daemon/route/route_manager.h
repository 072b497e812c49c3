#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// Adds and deletes routes of the main table through rtnetlink. Every operation opens its own
// netlink socket and closes it before returning; the kernel's verdict (the netlink ack) decides
// success, so a duplicate add fails with EEXIST and a missing delete with ESRCH. Deletes match only
// static routes (the kind this daemon adds): the kernel's own routes and those of DHCP or router
// advertisements are never removed. A destination with bits outside a zero-length mask is refused:
// masked, it would name the default route. Every failure is thrown as RouteError.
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
};

} // namespace tavo::daemon
