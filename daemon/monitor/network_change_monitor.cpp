/*
 * Follows the physical uplink under a VPN tunnel, moving the host route to the VPN server and
 * rewriting the tunnel's DNS when that uplink changes. start() records the tunnel's settings and
 * the current default gateway, then subscribes to kernel route, address and link notifications on
 * a non-blocking netlink socket and to DNS change keys from the DNS manager. Each readiness event
 * drains the socket into "/IPv4" keys; those keys, the DNS watch's keys and assumeUplink all lead
 * to handleChange. handleChange compares the default gateway with the last one seen, moves the
 * host route, calls the uplink follower and then repairs DNS according to the network mode.
 * handleChange does nothing unless start() has set vpnGateway_; stop() and the destructor release
 * the sources.
 */
#include "monitor/network_change_monitor.h"

#include "daemon_log.h"
#include "dns/dns_error.h"
#include "dns/dns_manager.h"
#include "dns/server_list.h"
#include "route/route_error.h"
#include "route/route_manager.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

namespace tavo::daemon {
namespace {

// Raw values of the client's NetworkMode.
constexpr int64_t kFullTunnelWithoutDNS = 1;
// Only these two modes get DNS work after a change; any other networkMode_ value leaves DNS alone.
constexpr int64_t kSplitTunnel = 2;

void log(const std::string& message) {
    logDefault(LogCategory::NetworkChangeMonitor, message);
}

void logFailure(const std::string& message) {
    logError(LogCategory::NetworkChangeMonitor, message);
}

// An error without a description gives an empty string in the log line.
std::string describe(const ComponentError& error) {
    return error.errorDescription.value_or("");
}

// The interface a kernel notification concerns (0 for a route without an output interface); none
// for other notifications.
std::optional<int> interfaceOf(const nlmsghdr* header) {
    switch (header->nlmsg_type) {
    case RTM_NEWLINK:
    case RTM_DELLINK:
        return static_cast<const ifinfomsg*>(NLMSG_DATA(header))->ifi_index;
    case RTM_NEWADDR:
    case RTM_DELADDR:
        return static_cast<int>(static_cast<const ifaddrmsg*>(NLMSG_DATA(header))->ifa_index);
    case RTM_NEWROUTE:
    case RTM_DELROUTE: {
        int index = 0;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
        // RTM_PAYLOAD is the length after the rtmsg header; RTA_OK stops at the first attribute
        // that does not fit, and when several RTA_OIF attributes appear the last one wins.
        int length = static_cast<int>(RTM_PAYLOAD(header));
        for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == RTA_OIF)
                index = *static_cast<const int*>(RTA_DATA(attribute));
        }
        return index;
    }
    default:
        return std::nullopt;
    }
}

// The key of an interface: its IPv4 state.
std::string keyFor(int index) {
    char name[IF_NAMESIZE] = {};
    // Index 0, or an interface that is already gone, keeps its number: keyFor(0) gives
    // "State:/Network/Interface/0/IPv4".
    const bool named = index > 0 && if_indextoname(static_cast<unsigned>(index), name) != nullptr;
    return "State:/Network/Interface/" + (named ? std::string(name) : std::to_string(index)) + "/IPv4";
}

} // namespace

NetworkChangeMonitor::NetworkChangeMonitor(sd_event* event, RouteManager& routes, DNSManager& dns)
    : event_(event), routes_(routes), dns_(dns) {}

NetworkChangeMonitor::~NetworkChangeMonitor() {
    releaseSources();
}

void NetworkChangeMonitor::start(const std::string& vpnGateway, const std::string& utunDevice,
                                 const std::string& utunAddress, const std::vector<std::string>& dnsServers,
                                 int64_t networkMode) {
    // stop() first, so a second start replaces the sources and settings of the first instead of
    // adding to them.
    stop();
    vpnGateway_ = vpnGateway;
    utunDevice_ = utunDevice;
    utunAddress_ = utunAddress;
    dnsServers_ = dnsServers;
    networkMode_ = networkMode;

    try {
        const DefaultGateway gateway = routes_.getDefaultGateway();
        lastGateway_ = gateway.router;
        lastDevice_ = gateway.interfaceName;
    } catch (const RouteError&) {
        // No physical network right now: the first notification with one counts as a change.
    }

    // Non-blocking, so drainNetlink can read until the socket is empty and then return to the
    // event loop.
    netlinkFd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (netlinkFd_ < 0) {
        logFailure("SCDynamicStore 创建失败");
        return;
    }
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    // These groups deliver exactly the message types interfaceOf recognises.
    groups.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (::bind(netlinkFd_, reinterpret_cast<sockaddr*>(&groups), sizeof(groups)) != 0) {
        logFailure("SCDynamicStore 注册通知失败");
        releaseSources();
        return;
    }
    if (sd_event_add_io(event_, &netlinkSource_, netlinkFd_, EPOLLIN, &NetworkChangeMonitor::onNetlinkReadable, this) <
        0) {
        logFailure("SCDynamicStore RunLoopSource 创建失败");
        releaseSources();
        return;
    }
    // The callback captures this, which is why releaseSources resets dnsWatch_ before the object
    // goes away.
    dnsWatch_ = dns_.watchChanges(event_, [this](const std::string& key) { handleChange({key}); });
    // Netlink notifications still arrive without the watch; only DNS-only changes then go unseen.
    if (!dnsWatch_)
        logFailure("SCDynamicStore 注册通知失败");
    log("开始监控网络变更 (vpnGateway=" + vpnGateway + ")");
}

void NetworkChangeMonitor::stop() {
    releaseSources();
    vpnGateway_.reset();
    lastGateway_.reset();
    lastDevice_.reset();
    utunDevice_.reset();
    utunAddress_.reset();
    dnsServers_.clear();
    networkMode_ = 0;
    log("停止监控网络变更");
}

void NetworkChangeMonitor::releaseSources() {
    // The source is disabled and unreferenced before the descriptor is closed.
    // sd_event_source_disable_unref accepts and returns NULL, so this runs from stop(), a failed
    // start() and the destructor in any order.
    dnsWatch_.reset();
    netlinkSource_ = sd_event_source_disable_unref(netlinkSource_);
    if (netlinkFd_ >= 0)
        ::close(netlinkFd_);
    netlinkFd_ = -1;
}

// userdata is the monitor registered in start(); returning 0 keeps the source enabled.
int NetworkChangeMonitor::onNetlinkReadable(sd_event_source*, int, uint32_t, void* userdata) {
    static_cast<NetworkChangeMonitor*>(userdata)->drainNetlink();
    return 0;
}

void NetworkChangeMonitor::drainNetlink() {
    std::vector<std::string> keys;
    // Each interface is named once per drain: a disconnect's hundreds of route changes concern one or
    // two, and naming one costs a socket.
    std::vector<int> interfaces;
    // Aligned for nlmsghdr so the casts below read headers at their natural alignment.
    alignas(nlmsghdr) std::array<char, 32768> buffer{};
    for (;;) {
        // The loop ends when recv fails with anything but EINTR or ENOBUFS (EAGAIN once the socket
        // is empty) or returns 0.
        ssize_t received = ::recv(netlinkFd_, buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        // After an overflow the loop keeps reading what is still queued. The wildcard key may be
        // added more than once; handleChange only looks for "/DNS" suffixes, so duplicates change
        // nothing.
        if (received < 0 && errno == ENOBUFS) {
            // The kernel dropped notifications: something changed, we cannot say where.
            keys.emplace_back("State:/Network/Interface/*/IPv4");
            continue;
        }
        if (received <= 0)
            break;
        int length = static_cast<int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            const std::optional<int> index = interfaceOf(header);
            // For example, 300 RTM_DELROUTE messages for interface 3 give one if_indextoname call
            // and one key.
            if (!index || std::find(interfaces.begin(), interfaces.end(), *index) != interfaces.end())
                continue;
            interfaces.push_back(*index);
            std::string key = keyFor(*index);
            if (!server_list::contains(keys, key))
                keys.push_back(std::move(key));
        }
    }
    // A drain that saw only unrelated messages reports nothing.
    if (!keys.empty())
        handleChange(keys);
}

void NetworkChangeMonitor::handleChange(const std::vector<std::string>& changedKeys) {
    if (!vpnGateway_)
        return;
    bool gatewayChanged = false;
    try {
        const DefaultGateway gateway = routes_.getDefaultGateway();
        // The gateway counts as unchanged only when both a router and a device were recorded and
        // both match; after the reset in the catch below, even the same gateway counts as changed.
        const bool unchanged =
            lastGateway_ && lastDevice_ && gateway.router == *lastGateway_ && gateway.interfaceName == *lastDevice_;
        if (!unchanged) {
            log("网络变更: primary=" + gateway.interfaceName + ", router=" + gateway.router);
            lastGateway_ = gateway.router;
            lastDevice_ = gateway.interfaceName;
            // refreshGatewayRoute logs its own failures and does not throw, so the follower runs
            // and gatewayChanged is set even when adding the route failed.
            refreshGatewayRoute(*vpnGateway_, gateway.router);
            if (uplinkFollower_)
                uplinkFollower_(gateway.router, gateway.interfaceName);
            gatewayChanged = true;
        }
    } catch (const RouteError&) {
        // No physical default route (all networks lost, or between two): nothing to follow. The
        // kernel dropped our host route with the old network's address, so the next router seen,
        // even the same one again, must count as a change and put the route back.
        lastGateway_.reset();
        lastDevice_.reset();
    }

    // gatewayChanged stays false when getDefaultGateway threw, so a lost network rewrites no DNS.
    if (networkMode_ == kSplitTunnel) {
        bool dnsChanged = false;
        // Only keys ending in "/DNS" count; the wildcard "/IPv4" key from an overflow does not.
        for (const auto& key : changedKeys)
            dnsChanged = dnsChanged || key.ends_with("/DNS");
        if (dnsChanged || gatewayChanged)
            reprependSplitDNS();
    } else if (networkMode_ == kFullTunnelWithoutDNS && gatewayChanged) {
        reapplyFullTunnelDNS();
    }
}

void NetworkChangeMonitor::assumeUplink(const std::string& router, const std::string& device) {
    // Otherwise the given uplink is recorded as the last one seen, and handleChange with no keys
    // compares it with the current default gateway: a mismatch moves the routes, a match does
    // nothing.
    if (!vpnGateway_ || (lastGateway_ == router && lastDevice_ == device))
        return;
    lastGateway_ = router;
    lastDevice_ = device;
    handleChange({});
}

void NetworkChangeMonitor::refreshGatewayRoute(const std::string& vpnGateway, const std::string& router) {
    log("刷新 VPN 网关路由: " + vpnGateway + " via " + router);
    try {
        // Removal failures are ignored because the route may already have gone with the old
        // network.
        routes_.removeHostRoute(vpnGateway);
    } catch (const RouteError& error) {
        log("删除旧路由（非致命）: " + describe(error));
    }
    try {
        routes_.addHostRoute(vpnGateway, router);
    } catch (const RouteError& error) {
        logFailure("添加新路由失败: " + describe(error));
        return;
    }
    log("VPN 网关路由刷新成功: " + vpnGateway + " via " + router);
}

void NetworkChangeMonitor::reapplyFullTunnelDNS() {
    if (!utunDevice_ || utunDevice_->empty())
        return;
    const auto physical = dns_.findDefaultPhysicalDNS();
    // A missing physical configuration and an empty server list both lead to the skip below.
    const std::vector<std::string> servers = physical ? physical->servers : std::vector<std::string>{};
    if (servers.empty()) {
        log("无可用物理 DNS 服务器，跳过 DNS 重新应用");
        return;
    }
    // The notice is given only when a write will be attempted, and it comes first even if that
    // write then throws.
    if (dnsWriteNotice_)
        dnsWriteNotice_(*utunDevice_);
    try {
        dns_.setDNS(*utunDevice_, servers, {}, true, {});
    } catch (const DNSError& error) {
        logFailure("重新应用全隧道 DNS 失败: " + describe(error));
        return;
    }
    log("WiFi 切换后全隧道 DNS 已重新应用: " + server_list::joined(servers));
}

void NetworkChangeMonitor::reprependSplitDNS() {
    if (!utunDevice_ || utunDevice_->empty() || dnsServers_.empty())
        return;
    const auto physical = dns_.findDefaultPhysicalDNS();
    if (!physical)
        return;
    // Our own prepend comes back here as a change notification; it finds the servers in front.
    if (server_list::startsWith(physical->servers, dnsServers_))
        return;
    if (dnsWriteNotice_)
        dnsWriteNotice_(*utunDevice_);
    try {
        dns_.setDNS(*utunDevice_, dnsServers_, {}, false, {});
    } catch (const DNSError& error) {
        logFailure("重新前插分流 DNS 失败: " + describe(error));
        return;
    }
    log("WiFi 切换后分流 DNS 已重新前插: " + server_list::joined(dnsServers_));
}

} // namespace tavo::daemon
