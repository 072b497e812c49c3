#pragma once

#include <string>

namespace tavo::daemon {

class ChangeLedger;
class RouteManager;

// Moves the recorded routes that go through the physical uplink (the exclude routes: IPv4 routes
// via the old router, IPv6 routes on the old interface) to a new uplink, after the network change
// monitor has moved the VPN server's host route. Routes that existed before a session were never
// recorded, so they are never touched.
class UplinkRouteMover {
public:
    UplinkRouteMover(ChangeLedger& ledger, RouteManager& routes) : ledger_(ledger), routes_(routes) {}

    // vpnGateway: the host the monitor has already moved; oldDevice: the previous uplink's interface.
    void follow(const std::string& vpnGateway, const std::string& oldDevice, const std::string& router,
                const std::string& device);

private:
    ChangeLedger& ledger_;
    RouteManager& routes_;
};

} // namespace tavo::daemon
