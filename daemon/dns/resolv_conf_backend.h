#pragma once

#include "dns_backend.h"

#include <optional>
#include <string>

namespace tavo::daemon {

// DNS written straight into resolv.conf, for systems without a resolver service. The file is the
// one physical service: prepend writes the merged list into it, restore takes the VPN servers out,
// override keeps the original text and writes the tunnel's servers, and removing the override puts
// the original back when the file is still the one we wrote.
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
        std::string original;
        std::string written;
    };

    bool overrideInEffect(const std::optional<std::string>& content) const;

    std::string path_;
    std::optional<Override> override_;
};

} // namespace tavo::daemon
