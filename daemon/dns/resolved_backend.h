#pragma once

#include "dns_backend.h"

#include <set>
#include <string>

namespace tavo::daemon {

// DNS through systemd-resolved over the system bus. Override: the tunnel link gets the servers,
// the routing domain "~." and the default route, so every name goes to the tunnel. Prepend: the
// tunnel link gets the servers and the default route without "~.", so they join the physical
// link's servers (which we never rewrite). The physical servers are those of the link carrying the
// physical default route. Every operation opens its own bus connection and closes it again.
class ResolvedBackend : public DnsBackend {
public:
    // resolv.conf points at resolved's stub (or its files) and resolved answers on the bus.
    static bool isInUse(const std::string& resolvConfPath = "/etc/resolv.conf");

    std::string name() const override { return "systemd-resolved"; }
    void checkReachable() override;
    PhysicalDNSLookup readPhysicalDNS() override;
    std::vector<std::string> writePrepended(const std::string& device, const PhysicalDNS& physical,
                                            const std::vector<std::string>& servers,
                                            const std::vector<std::string>& merged) override;
    std::optional<std::vector<std::string>> restoreKey(const std::string& key,
                                                       const std::vector<std::string>& vpnServers) override;
    bool applyTunnelDNS(const std::string& device, const TunnelDNS& entry) override;
    void removeTunnelDNS(const std::string& device) override;
    std::unique_ptr<DnsChangeWatch> watchChanges(sd_event* event,
                                                 std::function<void(const std::string&)> handler) override;

    static std::string prependKey(const std::string& device) { return "resolve1:link/" + device; }
    std::string keyForPrepend(const std::string& device) const override { return prependKey(device); }

private:
    // Tunnel links that carry prepended servers: their servers come first in the physical view.
    std::set<std::string> prependedLinks_;
};

} // namespace tavo::daemon
