/*
 * Undoes what one owner recorded, in a set order: the shared monitor if this owner held it, then
 * its routes newest first, then DNS on each of its devices. A route or DNS failure is logged and
 * the remaining steps still run.
 */
#include "recovery/change_reverter.h"

#include "daemon_log.h"
#include "dns/dns_error.h"
#include "dns/dns_manager.h"
#include "recovery/route_record.h"
#include "route/route_error.h"
#include "route/route_manager.h"

namespace tavo::daemon {

void ChangeReverter::revert(const state::OwnerRecord& owner) {
    const std::string pid = std::to_string(owner.pid());
    logDefault(LogCategory::Daemon, "撤销客户端 (pid " + pid + ") 未撤销的网络配置");
    if (owner.has_monitor())
        stopMonitor_();
    // Routes are removed in the reverse of the order they were recorded.
    for (auto route = owner.routes().rbegin(); route != owner.routes().rend(); ++route)
        removeRoute(*route);
    for (const std::string& device : owner.dns_devices())
        resetDNS(device);
    logDefault(LogCategory::Daemon, "客户端 (pid " + pid + ") 的网络配置已撤销");
}

void ChangeReverter::removeRoute(const state::RouteRecord& route) {
    try {
        switch (route.kind()) {
        case state::RouteRecord::HOST:
            routes_.removeHostRoute(route.destination());
            break;
        case state::RouteRecord::IPV6:
            routes_.removeIPv6Route(route.destination(), route.prefix_len(), nextHopOf(route));
            break;
        // Kinds other than HOST and IPV6 are removed as netmask routes.
        default:
            routes_.removeRoute(route.destination(), route.netmask(), nextHopOf(route));
            break;
        }
    } catch (const RouteError& error) {
        // Mostly a route through the client's tunnel device, which the kernel removed with it.
        logDefault(LogCategory::Daemon, "撤销路由（非致命）: " + describeRoute(route) + ": " + error.what());
    }
}

void ChangeReverter::resetDNS(const std::string& device) {
    try {
        dns_.resetDNS(device);
        // If resetDNS throws, resetIPv4ServiceState for that device is skipped; the loop in revert
        // still moves on to the next device.
        dns_.resetIPv4ServiceState(device);
    } catch (const DNSError& error) {
        logError(LogCategory::Daemon, std::string("撤销 DNS 失败: ") + error.what());
    }
}

} // namespace tavo::daemon
