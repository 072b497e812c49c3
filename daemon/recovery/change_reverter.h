#pragma once

#include "daemon_state.pb.h"

#include <functional>
#include <string>

namespace tavo::daemon {

class DNSManager;
class RouteManager;

// Undoes what one client recorded and did not undo itself (its process ended, or a new daemon
// found it gone): stops its monitor, removes its routes (newest first), puts DNS back. Every step
// is best effort; the routes through its tunnel device have usually gone with the device.
class ChangeReverter {
public:
    ChangeReverter(RouteManager& routes, DNSManager& dns, std::function<void()> stopMonitor)
        : routes_(routes), dns_(dns), stopMonitor_(std::move(stopMonitor)) {}

    void revert(const state::OwnerRecord& owner);

private:
    void removeRoute(const state::RouteRecord& route);
    void resetDNS(const std::string& device);

    RouteManager& routes_;
    DNSManager& dns_;
    std::function<void()> stopMonitor_;
};

} // namespace tavo::daemon
