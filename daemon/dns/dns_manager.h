#pragma once

#include "daemon_state.pb.h"
#include "dns_change_watch.h"
#include "physical_dns.h"
#include "tunnel_dns.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sd_event;

namespace tavo::daemon {

class DnsBackend;

// What set IPv4 service state recorded for a tunnel device.
struct IPv4ServiceState {
    std::string address;
    std::string router; // the address itself when no router was given

    bool operator==(const IPv4ServiceState&) const = default;
};

// DNS and IPv4 service state of the tunnel. The policy (bookkeeping, merge rules, log lines) lives
// here once; the operating-system facility underneath is a DnsBackend chosen at daemon start.
// Every operation runs on the daemon's one event loop, so the bookkeeping needs no lock.
class DNSManager {
public:
    // Picks systemd-resolved when /etc/resolv.conf points at it and it answers on the system bus,
    // else the direct /etc/resolv.conf backend. The event loop carries the backend's change signal.
    static std::unique_ptr<DNSManager> create(sd_event* event);

    explicit DNSManager(std::unique_ptr<DnsBackend> backend);
    ~DNSManager();
    DNSManager(const DNSManager&) = delete;
    DNSManager& operator=(const DNSManager&) = delete;

    // Servers of the physical service, or an empty list. Never throws.
    std::vector<std::string> getDefaultDNSServers();

    // overridePrimary: the tunnel's servers replace the primary resolver; otherwise they are put in
    // front of the physical service's servers (undone by resetDNS). Throws DNSError.
    void setDNS(const std::string& device, const std::vector<std::string>& servers,
                const std::vector<std::string>& searchDomains, bool overridePrimary,
                const std::vector<std::string>& supplementalMatchDomains);
    void setIPv6DNS(const std::string& device, const std::vector<std::string>& servers,
                    const std::vector<std::string>& searchDomains);
    // Throws only when the backend cannot be reached at all.
    void resetDNS(const std::string& device);

    void setIPv4ServiceState(const std::string& device, const std::string& address,
                             const std::optional<std::string>& router);
    void resetIPv4ServiceState(const std::string& device);

    // Never throws.
    std::optional<PhysicalDNS> findDefaultPhysicalDNS();
    // Never throws; used by setDNS and by the network change monitor.
    void prependDNS(const std::string& device, const std::vector<std::string>& servers);
    // Never throws.
    void restorePrependedDNS();

    // The process-wide bookkeeping shared with the network change monitor.
    const std::vector<std::string>& vpnDNSServers() const { return vpnDNSServers_; }
    const std::vector<std::string>& modifiedDNSKeys() const { return modifiedDNSKeys_; }

    // The tunnel's own DNS entry and IPv4 service state as last written, if any.
    std::optional<TunnelDNS> tunnelDNS(const std::string& device) const;
    std::optional<IPv4ServiceState> ipv4ServiceState(const std::string& device) const;

    // Name of the active backend ("systemd-resolved" or "resolv.conf").
    std::string backendName() const;

    // Calls handler with a changed key ending in "/DNS" whenever the system's DNS configuration
    // changes (our own writes included). Watching stops when the returned object is destroyed.
    std::unique_ptr<DnsChangeWatch> watchChanges(sd_event* event, std::function<void(const std::string&)> handler);

    // The bookkeeping and the backend's own state, for the state file; imported by a daemon that
    // starts after another one so that it can undo what that one changed.
    state::DnsRecord exportState() const;
    void importState(const state::DnsRecord& saved);
    // Called before every write to the system's resolver configuration, once exportState()
    // already covers it.
    void setBeforeChange(std::function<void()> hook);

private:
    void ensureBackendReachable();

    std::unique_ptr<DnsBackend> backend_;
    std::vector<std::string> vpnDNSServers_;
    std::vector<std::string> modifiedDNSKeys_;
    std::map<std::string, TunnelDNS> tunnelDNS_;
    std::map<std::string, IPv4ServiceState> ipv4ServiceStates_;
};

} // namespace tavo::daemon
