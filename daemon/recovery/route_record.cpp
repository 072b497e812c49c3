/*
 * Builds, compares and edits the route records that an owner's entry in the state file keeps. The
 * three record builders fill in kind, destination and netmask or prefix length, then share
 * setNextHop for gateway and device. sameRoute identifies a route by kind, destination and netmask
 * or prefix only, so the forget functions drop records whatever their next hop. withdrawRoute also
 * matches the next hop and drops only the newest match. keyOf turns the sameRoute identity into
 * one text, so forgetRoutes can test many routes in a single pass.
 */
#include "recovery/route_record.h"

#include <arpa/inet.h>

#include <string>
#include <unordered_set>
#include <vector>

#include <algorithm>

namespace tavo::daemon {
namespace {

// A field stays unset when its optional is empty, so has_gateway and has_device later tell an
// absent next hop from an empty text; nextHopOf relies on that to rebuild the optionals.
void setNextHop(state::RouteRecord& route, const std::optional<std::string>& gateway,
                const std::optional<std::string>& device) {
    if (gateway)
        route.set_gateway(*gateway);
    if (device)
        route.set_device(*device);
}

} // namespace

state::RouteRecord netRouteRecord(const std::string& destination, const std::string& netmask,
                                  const std::optional<std::string>& gateway, const std::optional<std::string>& device) {
    state::RouteRecord route;
    route.set_kind(state::RouteRecord::NET);
    route.set_destination(destination);
    route.set_netmask(netmask);
    setNextHop(route, gateway, device);
    return route;
}

state::RouteRecord hostRouteRecord(const std::string& host, const std::optional<std::string>& gateway) {
    state::RouteRecord route;
    route.set_kind(state::RouteRecord::HOST);
    route.set_destination(host);
    // A host record never carries a device: only its gateway, when given, is set.
    setNextHop(route, gateway, std::nullopt);
    return route;
}

state::RouteRecord ipv6RouteRecord(const std::string& destination, int32_t prefixLen,
                                   const std::optional<std::string>& gateway,
                                   const std::optional<std::string>& device) {
    state::RouteRecord route;
    route.set_kind(state::RouteRecord::IPV6);
    route.set_destination(destination);
    route.set_prefix_len(prefixLen);
    setNextHop(route, gateway, device);
    return route;
}

NextHop nextHopOf(const state::RouteRecord& route) {
    NextHop hop;
    if (route.has_gateway())
        hop.gateway = route.gateway();
    if (route.has_device())
        hop.device = route.device();
    return hop;
}

bool isDefaultRoute(const state::RouteRecord& route) {
    switch (route.kind()) {
    case state::RouteRecord::NET: {
        in_addr destination{};
        in_addr mask{};
        return inet_pton(AF_INET, route.destination().c_str(), &destination) == 1 && destination.s_addr == 0 &&
               inet_pton(AF_INET, route.netmask().c_str(), &mask) == 1 && mask.s_addr == 0;
    }
    case state::RouteRecord::IPV6: {
        in6_addr destination{};
        // The prefix length is tested first; any spelling of the unspecified address, such as ::
        // or 0::0, parses to all zero bytes.
        return route.prefix_len() == 0 && inet_pton(AF_INET6, route.destination().c_str(), &destination) == 1 &&
               IN6_IS_ADDR_UNSPECIFIED(&destination);
    }
    default:
        return false;
    }
}

bool sameRoute(const state::RouteRecord& a, const state::RouteRecord& b) {
    if (a.kind() != b.kind() || a.destination() != b.destination())
        return false;
    switch (a.kind()) {
    case state::RouteRecord::NET:
        return a.netmask() == b.netmask();
    case state::RouteRecord::IPV6:
        return a.prefix_len() == b.prefix_len();
    // A HOST record is the same route on kind and destination alone.
    default:
        return true;
    }
}

namespace {

// What sameRoute compares, as one text: equal keys exactly for the same route.
std::string keyOf(const state::RouteRecord& route) {
    // The NUL separators keep the fields from running together, so text from one field cannot pass
    // as part of the next and yield the key of a different route.
    std::string key = std::to_string(route.kind()) + '\0' + route.destination() + '\0';
    if (route.kind() == state::RouteRecord::NET)
        key += route.netmask();
    else if (route.kind() == state::RouteRecord::IPV6)
        key += std::to_string(route.prefix_len());
    return key;
}

} // namespace

bool forgetRoute(state::OwnerRecord& owner, const state::RouteRecord& route) {
    auto* routes = owner.mutable_routes();
    // remove_if keeps the surviving records in their order and leaves the removed ones past end;
    // erase then drops that tail.
    const auto end =
        std::remove_if(routes->begin(), routes->end(), [&](const auto& kept) { return sameRoute(kept, route); });
    // Nothing matched: the owner is left as it was and the caller learns that nothing was
    // forgotten.
    if (end == routes->end())
        return false;
    routes->erase(end, routes->end());
    return true;
}

// One pass over the owner's records however many routes go: a disconnect forgets them all at once.
bool forgetRoutes(state::OwnerRecord& owner, const std::vector<state::RouteRecord>& gone) {
    if (gone.size() == 1)
        return forgetRoute(owner, gone.front()); // no key texts for a single route
    std::unordered_set<std::string> keys;
    keys.reserve(gone.size());
    for (const state::RouteRecord& route : gone)
        keys.insert(keyOf(route));
    auto* routes = owner.mutable_routes();
    const auto end =
        std::remove_if(routes->begin(), routes->end(), [&](const auto& kept) { return keys.contains(keyOf(kept)); });
    if (end == routes->end())
        return false;
    routes->erase(end, routes->end());
    return true;
}

void withdrawRoute(state::OwnerRecord& owner, const state::RouteRecord& route) {
    const auto sameNextHop = [&](const state::RouteRecord& kept) {
        // Presence and value are both compared, so an unset gateway differs from any set one, even
        // one set to an empty text.
        return kept.has_gateway() == route.has_gateway() && kept.gateway() == route.gateway() &&
               kept.has_device() == route.has_device() && kept.device() == route.device();
    };
    auto* routes = owner.mutable_routes();
    // Walks from the back so the newest record matches first: with records A via g1, A via g2, A
    // via g1, withdrawing A via g1 drops only the third.
    for (int index = routes->size() - 1; index >= 0; --index) {
        if (sameRoute(routes->Get(index), route) && sameNextHop(routes->Get(index))) {
            routes->erase(routes->begin() + index);
            return;
        }
    }
}

bool isEmpty(const state::OwnerRecord& owner) {
    // An owner that still has a monitor is not empty, even with no routes or DNS devices.
    return owner.routes().empty() && owner.dns_devices().empty() && !owner.has_monitor();
}

std::string describeRoute(const state::RouteRecord& route) {
    std::string text = route.destination();
    if (route.kind() == state::RouteRecord::NET)
        text += "/" + route.netmask();
    else if (route.kind() == state::RouteRecord::IPV6)
        text += "/" + std::to_string(route.prefix_len());
    if (route.has_gateway())
        text += " via " + route.gateway();
    if (route.has_device())
        text += " dev " + route.device();
    return text;
}

} // namespace tavo::daemon
