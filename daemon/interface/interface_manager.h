#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavo::daemon {

// Addresses, MTU and up/down state of the tunnel interface. Each operation opens its own sockets
// and closes them before returning, on success and on failure. A failed step throws
// InterfaceError at once; the steps before it stay in effect.
class InterfaceManager {
public:
    // Address, point-to-point destination (the address itself when none), netmask when given,
    // MTU, then up.
    void configureIPv4(const std::string& device, const std::string& address, const std::optional<std::string>& netmask,
                       const std::optional<std::string>& pointToPoint, int32_t mtu);
    // Address/prefix and MTU; the interface flags stay as they are.
    void configureIPv6(const std::string& device, const std::string& address, int32_t prefixLen, int32_t mtu);
    // An address the interface does not have counts as removed.
    void removeIPv4Address(const std::string& device, const std::string& address);
    void bringDown(const std::string& device);
};

} // namespace tavo::daemon
