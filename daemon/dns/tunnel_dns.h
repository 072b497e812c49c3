#pragma once

#include <string>
#include <vector>

namespace tavo::daemon {

// The tunnel's own DNS entry, as set DNS with override and set IPv6 DNS build it.
struct TunnelDNS {
    std::vector<std::string> servers;
    std::vector<std::string> searchDomains;
    // Domains whose names go to the tunnel's servers only (split DNS); never empty texts.
    std::vector<std::string> matchDomains;
    bool overridePrimary = false;

    bool operator==(const TunnelDNS&) const = default;
};

} // namespace tavo::daemon
