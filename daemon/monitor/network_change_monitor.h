#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sd_event;
struct sd_event_source;

namespace tavo::daemon {

class DNSManager;
class DnsChangeWatch;
class RouteManager;

// Keeps the host route to the VPN server and the tunnel's DNS right while the physical network
// under the tunnel changes. One instance per daemon, shared by all connections.
class NetworkChangeMonitor {
public:
    NetworkChangeMonitor(sd_event* event, RouteManager& routes, DNSManager& dns);
    ~NetworkChangeMonitor();
    NetworkChangeMonitor(const NetworkChangeMonitor&) = delete;
    NetworkChangeMonitor& operator=(const NetworkChangeMonitor&) = delete;

    // Never fails towards the caller; set-up failures are logged.
    void start(const std::string& vpnGateway, const std::string& utunDevice, const std::string& utunAddress,
               const std::vector<std::string>& dnsServers, int64_t networkMode);
    void stop();

    bool isMonitoring() const { return vpnGateway_.has_value(); }
    const std::optional<std::string>& lastGateway() const { return lastGateway_; }
    const std::optional<std::string>& lastDevice() const { return lastDevice_; }

    // Called after the VPN server's host route has moved to a new physical router, so that the
    // other routes through the old uplink follow it.
    using UplinkFollower = std::function<void(const std::string& router, const std::string& device)>;
    void setUplinkFollower(UplinkFollower follower) { uplinkFollower_ = std::move(follower); }

    // Called right before the monitor writes the tunnel device's DNS again after a change, so that
    // the write is undone with whoever started the monitor.
    using DnsWriteNotice = std::function<void(const std::string& device)>;
    void setDnsWriteNotice(DnsWriteNotice notice) { dnsWriteNotice_ = std::move(notice); }

    // For a monitor resumed by a new daemon: the uplink the routes were made for. When it is not the
    // current one, the routes are moved as after a network change.
    void assumeUplink(const std::string& router, const std::string& device);

    // The change callback: keys ending in "/IPv4" (kernel routes, addresses, links) or "/DNS".
    void handleChange(const std::vector<std::string>& changedKeys);

private:
    static int onNetlinkReadable(sd_event_source* source, int fd, uint32_t revents, void* userdata);
    void drainNetlink();
    void refreshGatewayRoute(const std::string& vpnGateway, const std::string& router);
    void reapplyFullTunnelDNS();
    void reprependSplitDNS();
    void releaseSources();

    sd_event* event_;
    RouteManager& routes_;
    DNSManager& dns_;

    std::optional<std::string> vpnGateway_;
    std::optional<std::string> lastGateway_;
    std::optional<std::string> lastDevice_;
    std::optional<std::string> utunDevice_;
    std::optional<std::string> utunAddress_;
    std::vector<std::string> dnsServers_;
    int64_t networkMode_ = 0;

    int netlinkFd_ = -1;
    sd_event_source* netlinkSource_ = nullptr;
    std::unique_ptr<DnsChangeWatch> dnsWatch_;
    UplinkFollower uplinkFollower_;
    DnsWriteNotice dnsWriteNotice_;
};

} // namespace tavo::daemon
