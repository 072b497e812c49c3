#pragma once

#include <string>
#include <vector>

namespace tavo::daemon {

// The DNS servers of the physical service under the tunnel, as the active backend sees them.
struct PhysicalDNS {
    std::string serviceId; // backend-specific: the resolv.conf path, or the resolved link index
    std::string device;    // interface name of the physical service ("-" when the backend has none)
    std::vector<std::string> servers;
};

} // namespace tavo::daemon
