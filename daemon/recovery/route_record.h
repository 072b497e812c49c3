#pragma once

#include "daemon_state.pb.h"
#include "route/route_manager.h"

#include <optional>
#include <string>
#include <vector>

namespace tavo::daemon {

// Records of the routes the daemon adds, as kept in the state file.
state::RouteRecord netRouteRecord(const std::string& destination, const std::string& netmask,
                                  const std::optional<std::string>& gateway, const std::optional<std::string>& device);
state::RouteRecord hostRouteRecord(const std::string& host, const std::optional<std::string>& gateway);
state::RouteRecord ipv6RouteRecord(const std::string& destination, int32_t prefixLen,
                                   const std::optional<std::string>& gateway, const std::optional<std::string>& device);

// The next hop the route was added with.
NextHop nextHopOf(const state::RouteRecord& route);

// The default route: 0.0.0.0/0.0.0.0 or ::/0.
bool isDefaultRoute(const state::RouteRecord& route);

// The same route in the routing table: kind and destination, and netmask or prefix length.
bool sameRoute(const state::RouteRecord& a, const state::RouteRecord& b);
// Drops every record of route from owner; true when there was one.
bool forgetRoute(state::OwnerRecord& owner, const state::RouteRecord& route);
// Drops every record of any of the routes from owner; true when there was one.
bool forgetRoutes(state::OwnerRecord& owner, const std::vector<state::RouteRecord>& routes);
// Drops the newest record of route with its next hop from owner: a refused route takes back its own
// record, never that of the same destination added through another next hop in the same batch.
void withdrawRoute(state::OwnerRecord& owner, const state::RouteRecord& route);
// Nothing recorded for the owner.
bool isEmpty(const state::OwnerRecord& owner);

// "10.99.5.0/255.255.255.0 via 10.231.0.254", "fd00::/8 dev eth0": for log lines.
std::string describeRoute(const state::RouteRecord& route);

} // namespace tavo::daemon
