#pragma once

#include "dns_change_watch.h"
#include "physical_dns.h"
#include "tunnel_dns.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sd_event;

namespace tavo::daemon {

// What a physical-DNS lookup found. sourceAvailable is false when the backend could not be read
// at all (nothing is logged then); found is empty when it was read but holds no usable servers.
struct PhysicalDNSLookup {
    bool sourceAvailable = false;
    std::optional<PhysicalDNS> found;
};

// One operating-system facility under DNSManager. The manager keeps the bookkeeping and writes
// the log lines; a backend only reads and writes the system's resolver configuration.
class DnsBackend {
public:
    virtual ~DnsBackend() = default;

    virtual std::string name() const = 0;

    // Throws DNSError "创建 SCDynamicStore 失败" when the facility cannot be reached.
    virtual void checkReachable() = 0;

    // The physical service's servers in the order the system uses them for names outside the
    // tunnel, servers prepended by us first. Never throws.
    virtual PhysicalDNSLookup readPhysicalDNS() = 0;

    // Puts servers in front of the physical service's (merged = servers, then the physical ones not
    // among them) and returns the keys that held an entry and were rewritten. Never throws.
    virtual std::vector<std::string> writePrepended(const std::string& device, const PhysicalDNS& physical,
                                                    const std::vector<std::string>& servers,
                                                    const std::vector<std::string>& merged) = 0;

    // Takes vpnServers out of one key written by writePrepended. Returns the remaining list when the
    // key was rewritten, nothing when it was skipped or left unchanged. Never throws.
    virtual std::optional<std::vector<std::string>> restoreKey(const std::string& key,
                                                               const std::vector<std::string>& vpnServers) = 0;

    // Makes entry the tunnel's DNS; false when the system refused it.
    virtual bool applyTunnelDNS(const std::string& device, const TunnelDNS& entry) = 0;
    // Removes the tunnel's DNS; failures are ignored.
    virtual void removeTunnelDNS(const std::string& device) = 0;

    // Starts delivering the backend's own change signal on event; the key passed ends in "/DNS".
    virtual std::unique_ptr<DnsChangeWatch> watchChanges(sd_event* event,
                                                         std::function<void(const std::string&)> handler) = 0;

    // The key writePrepended will report for device, known before it writes (empty: unknown).
    virtual std::string keyForPrepend(const std::string& device) const = 0;

    // What the backend must remember to undo its writes in a later daemon process (opaque bytes).
    virtual std::string exportState() const { return {}; }
    virtual void importState(const std::string&) {}

    // Called right before the backend changes the system's resolver configuration, once the
    // exported state already covers that change.
    void setBeforeWrite(std::function<void()> hook) { beforeWrite_ = std::move(hook); }

protected:
    void beforeWrite() const {
        if (beforeWrite_)
            beforeWrite_();
    }

private:
    std::function<void()> beforeWrite_;
};

} // namespace tavo::daemon
