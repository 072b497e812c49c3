#pragma once

// Requests as a client builds them, one builder per operation. Every argument the builder names is
// set (so a required one can be sent empty or out of range); an optional one is left out when empty.

#include "tavo_daemon.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo::daemon::testing {

using Texts = std::vector<std::string>;

// How setDNS treats the physical servers: replace them, or keep them behind the tunnel's.
enum class DnsMode { Override, Prepend };

DaemonRequest getVersion();
DaemonRequest createTunDevice(int32_t preferredUnit);
DaemonRequest configureInterface(const std::string& device, const std::string& address, int32_t mtu = 1400,
                                 std::optional<std::string> netmask = {}, std::optional<std::string> pointToPoint = {});
DaemonRequest configureIPv6Interface(const std::string& device, const std::string& address, int32_t prefixLen,
                                     int32_t mtu);
DaemonRequest addRoute(const std::string& destination, const std::string& netmask,
                       std::optional<std::string> gateway = {}, std::optional<std::string> device = {});
DaemonRequest removeRoute(const std::string& destination, const std::string& netmask);
DaemonRequest addHostRoute(const std::string& host, const std::string& gateway);
DaemonRequest removeHostRoute(const std::string& host);
DaemonRequest getDefaultGateway();
DaemonRequest setDefaultRoute(const std::string& gateway, const std::string& device);
DaemonRequest addIPv6Route(const std::string& destination, int32_t prefixLen, std::optional<std::string> gateway = {},
                           std::optional<std::string> device = {});
DaemonRequest removeIPv6Route(const std::string& destination, int32_t prefixLen);
DaemonRequest getDefaultDNSServers();
DaemonRequest setDNS(const std::string& device, const Texts& servers, const Texts& searchDomains = {},
                     const Texts& matchDomains = {}, DnsMode mode = DnsMode::Override);
DaemonRequest setIPv6DNS(const std::string& device, const Texts& servers, const Texts& searchDomains = {});
DaemonRequest resetDNS(const std::string& device);
DaemonRequest setIPv4ServiceState(const std::string& device, const std::string& address,
                                  std::optional<std::string> router = {});
DaemonRequest resetIPv4ServiceState(const std::string& device);
DaemonRequest startNetworkMonitoring(const std::string& vpnGateway, const std::string& device,
                                     const std::string& address, const Texts& dnsServers, int64_t networkMode);
DaemonRequest stopNetworkMonitoring();
DaemonRequest teardown(const std::string& device, std::optional<std::string> address = {});

// The batch that carries these one-route requests (addRoute, removeRoute, addIPv6Route or
// removeIPv6Route, all of one kind), in their order: addRoutes, removeRoutes, ….
DaemonRequest batchOf(const std::vector<DaemonRequest>& routes);

} // namespace tavo::daemon::testing
