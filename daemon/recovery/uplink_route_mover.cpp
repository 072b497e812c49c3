/*
 * After the uplink changes, moves the recorded exclude routes both in the kernel and in the
 * ledger's records. For each record it does one of three things. It updates the record of the VPN
 * server's host route, which the monitor moved. It moves an IPv4 net route that goes via a
 * different router. Or it moves an IPv6 route without a gateway off the old device. The ledger is
 * saved once, after every record has been seen.
 */
#include "recovery/uplink_route_mover.h"

#include "daemon_log.h"
#include "recovery/change_ledger.h"
#include "recovery/route_record.h"
#include "route/route_error.h"
#include "route/route_manager.h"

namespace tavo::daemon {
namespace {

void log(const std::string& message) {
    logDefault(LogCategory::NetworkChangeMonitor, message);
}

// The move is remove + add: the old route may already be gone with the old uplink.
template <typename Remove, typename Add>
bool move(const state::RouteRecord& route, Remove remove, Add add) {
    try {
        // A failed removal is ignored, so the add is still tried.
        remove();
    } catch (const RouteError&) {
    }
    try {
        add();
        return true;
    } catch (const RouteError& error) {
        logError(LogCategory::NetworkChangeMonitor, "迁移排除路由失败: " + describeRoute(route) + ": " + error.what());
        return false;
    }
}

} // namespace

void UplinkRouteMover::follow(const std::string& vpnGateway, const std::string& oldDevice, const std::string& router,
                              const std::string& device) {
    for (state::RouteRecord* route : ledger_.routes()) {
        if (route->kind() == state::RouteRecord::HOST && route->destination() == vpnGateway) {
            route->set_gateway(router); // moved by the monitor itself
            continue;
        }
        // Net routes already via the new router, and net routes with no gateway, are left where
        // they are.
        if (route->kind() == state::RouteRecord::NET && route->has_gateway() && route->gateway() != router) {
            const bool moved = move(
                *route, [&] { routes_.removeRoute(route->destination(), route->netmask()); },
                [&] { routes_.addRoute(route->destination(), route->netmask(), router, std::nullopt); });
            route->set_gateway(router);
            if (moved)
                log("排除路由已随上行链路迁移: " + describeRoute(*route));
            continue;
        }
        // Needs a known old device and a real change of device: with an empty oldDevice, every
        // record without a device would match.
        if (route->kind() == state::RouteRecord::IPV6 && !route->has_gateway() && !oldDevice.empty() &&
            route->device() == oldDevice && device != oldDevice) {
            const bool moved = move(
                *route, [&] { routes_.removeIPv6Route(route->destination(), route->prefix_len()); },
                [&] { routes_.addIPv6Route(route->destination(), route->prefix_len(), std::nullopt, device); });
            route->set_device(device);
            if (moved)
                log("排除路由已随上行链路迁移: " + describeRoute(*route));
        }
    }
    // One save writes every rewritten gateway and device together.
    ledger_.save();
}

} // namespace tavo::daemon
