#pragma once

#include <optional>
#include <string>

namespace tavo::daemon {

class DNSManager;
class InterfaceManager;

// Undoes a tunnel's interface and DNS configuration: reset DNS, reset the IPv4 service state,
// remove the IPv4 address (when given), bring the interface down. Every step's failure is logged
// as non-fatal and the next step runs. Routes, IPv6 addresses and the monitor are left alone.
class TeardownSequence {
public:
    TeardownSequence(DNSManager& dns, InterfaceManager& interfaces) : dns_(dns), interfaces_(interfaces) {}

    void run(const std::string& device, const std::optional<std::string>& address) noexcept;

private:
    DNSManager& dns_;
    InterfaceManager& interfaces_;
};

} // namespace tavo::daemon
