#pragma once

#include "dns_backend.h"
#include "tunnel_dns.h"

#include <optional>
#include <string>

namespace tavo::daemon {

// DNS written straight into resolv.conf, for systems without a resolver service. The file is the
// one physical service: prepend writes the merged list into it and override the tunnel's servers
// (both keep every other line). The text before the first write is kept: once the last of the two
// is undone, that text is put back byte for byte, as long as the file is still the one we wrote.
// When someone else rewrote it meanwhile (a DHCP client after a network change), theirs is newer:
// an override leaves it alone and a restore takes only the VPN servers out of it.
class ResolvConfBackend : public DnsBackend {
public:
    explicit ResolvConfBackend(std::string path = "/etc/resolv.conf");

    std::string name() const override { return "resolv.conf"; }
    void checkReachable() override {}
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
    std::string keyForPrepend(const std::string&) const override { return path_; }
    std::string exportState() const override;
    void importState(const std::string& saved) override;

private:
    struct Override {
        std::string device;
        TunnelDNS entry;
    };
    // The file before our first write, and as we last wrote it.
    struct Writes {
        std::string original;
        std::string written;
    };

    bool ours(const std::optional<std::string>& content) const;
    // Someone else's text becomes the one our writes start from.
    void startFrom(const std::string& content);
    // The original with the prepend and the override in effect laid over it.
    std::string composed(bool withOverride = true) const;
    // Writes composed(), or the original itself once nothing of ours is left; its nameservers.
    std::vector<std::string> writeComposed();

    std::string path_;
    std::optional<Writes> writes_;
    std::optional<Override> override_;
    std::optional<std::vector<std::string>> prepended_;
};

} // namespace tavo::daemon
