/*
 * Builds one DaemonRequest per daemon operation, each by selecting the request's kind through the
 * generated mutable accessor and copying the arguments into that sub-message. Required arguments
 * are copied unconditionally, so tests can send empty or out-of-range values; optional ones are
 * written only when engaged. The builders share no state and can be called in any order. batchOf
 * folds a list of these single-route requests into one batch request.
 */
#include "tests/support/daemon_requests.h"

#include "protocol/route_batches.h"

namespace tavo::daemon::testing {

DaemonRequest getVersion() {
    DaemonRequest request;
    // Calling the mutable accessor alone is what sets the request kind; the sub-message stays
    // empty because the operation takes no arguments.
    request.mutable_get_version();
    return request;
}

DaemonRequest createTunDevice(int32_t preferredUnit) {
    DaemonRequest request;
    // The unit is copied as given, with no range check.
    request.mutable_create_tun_device()->set_preferred_unit(preferredUnit);
    return request;
}

DaemonRequest configureInterface(const std::string& device, const std::string& address, int32_t mtu,
                                 std::optional<std::string> netmask, std::optional<std::string> pointToPoint) {
    DaemonRequest request;
    // r points into request, so the fields set through it land in the returned request's
    // sub-message.
    auto* r = request.mutable_configure_interface();
    r->set_device(device);
    r->set_address(address);
    // An absent netmask or point-to-point address leaves that field at its default rather than
    // writing an empty string.
    if (netmask)
        r->set_netmask(*netmask);
    if (pointToPoint)
        r->set_point_to_point(*pointToPoint);
    r->set_mtu(mtu);
    return request;
}

DaemonRequest configureIPv6Interface(const std::string& device, const std::string& address, int32_t prefixLen,
                                     int32_t mtu) {
    DaemonRequest request;
    auto* r = request.mutable_configure_ipv6_interface();
    r->set_device(device);
    r->set_address(address);
    // prefixLen and mtu are copied without range checks, so values such as 129 or 0 reach the
    // daemon unchanged.
    r->set_prefix_len(prefixLen);
    r->set_mtu(mtu);
    return request;
}

DaemonRequest addRoute(const std::string& destination, const std::string& netmask, std::optional<std::string> gateway,
                       std::optional<std::string> device) {
    DaemonRequest request;
    auto* r = request.mutable_add_route();
    r->set_destination(destination);
    r->set_netmask(netmask);
    // Gateway and device are each optional; a call with neither yields a route request carrying
    // only destination and netmask.
    if (gateway)
        r->set_gateway(*gateway);
    if (device)
        r->set_device(*device);
    return request;
}

DaemonRequest removeRoute(const std::string& destination, const std::string& netmask) {
    DaemonRequest request;
    // Both accessor calls return the same sub-message, so destination and netmask end up together
    // in one remove_route.
    request.mutable_remove_route()->set_destination(destination);
    request.mutable_remove_route()->set_netmask(netmask);
    return request;
}

DaemonRequest addHostRoute(const std::string& host, const std::string& gateway) {
    DaemonRequest request;
    request.mutable_add_host_route()->set_host(host);
    request.mutable_add_host_route()->set_gateway(gateway);
    return request;
}

DaemonRequest removeHostRoute(const std::string& host) {
    DaemonRequest request;
    request.mutable_remove_host_route()->set_host(host);
    return request;
}

DaemonRequest getDefaultGateway() {
    DaemonRequest request;
    request.mutable_get_default_gateway();
    return request;
}

DaemonRequest setDefaultRoute(const std::string& gateway, const std::string& device) {
    DaemonRequest request;
    request.mutable_set_default_route()->set_gateway(gateway);
    request.mutable_set_default_route()->set_device(device);
    return request;
}

DaemonRequest addIPv6Route(const std::string& destination, int32_t prefixLen, std::optional<std::string> gateway,
                           std::optional<std::string> device) {
    DaemonRequest request;
    auto* r = request.mutable_add_ipv6_route();
    r->set_destination(destination);
    r->set_prefix_len(prefixLen);
    if (gateway)
        r->set_gateway(*gateway);
    if (device)
        r->set_device(*device);
    return request;
}

DaemonRequest removeIPv6Route(const std::string& destination, int32_t prefixLen) {
    DaemonRequest request;
    request.mutable_remove_ipv6_route()->set_destination(destination);
    request.mutable_remove_ipv6_route()->set_prefix_len(prefixLen);
    return request;
}

DaemonRequest getDefaultDNSServers() {
    DaemonRequest request;
    request.mutable_get_default_dns_servers();
    return request;
}

DaemonRequest setDNS(const std::string& device, const Texts& servers, const Texts& searchDomains,
                     const Texts& matchDomains, DnsMode mode) {
    DaemonRequest request;
    auto* r = request.mutable_set_dns();
    r->set_device(device);
    // Each list is appended in its given order; an empty list leaves the repeated field empty.
    r->mutable_servers()->Add(servers.begin(), servers.end());
    r->mutable_search_domains()->Add(searchDomains.begin(), searchDomains.end());
    // Only Override sets override_primary; Prepend leaves it false, keeping the physical servers
    // behind the tunnel's.
    r->set_override_primary(mode == DnsMode::Override);
    r->mutable_supplemental_match_domains()->Add(matchDomains.begin(), matchDomains.end());
    return request;
}

DaemonRequest setIPv6DNS(const std::string& device, const Texts& servers, const Texts& searchDomains) {
    DaemonRequest request;
    auto* r = request.mutable_set_ipv6_dns();
    r->set_device(device);
    r->mutable_servers()->Add(servers.begin(), servers.end());
    r->mutable_search_domains()->Add(searchDomains.begin(), searchDomains.end());
    return request;
}

DaemonRequest resetDNS(const std::string& device) {
    DaemonRequest request;
    request.mutable_reset_dns()->set_device(device);
    return request;
}

DaemonRequest setIPv4ServiceState(const std::string& device, const std::string& address,
                                  std::optional<std::string> router) {
    DaemonRequest request;
    auto* r = request.mutable_set_ipv4_service_state();
    r->set_device(device);
    r->set_address(address);
    if (router)
        r->set_router(*router);
    return request;
}

DaemonRequest resetIPv4ServiceState(const std::string& device) {
    DaemonRequest request;
    request.mutable_reset_ipv4_service_state()->set_device(device);
    return request;
}

DaemonRequest startNetworkMonitoring(const std::string& vpnGateway, const std::string& device,
                                     const std::string& address, const Texts& dnsServers, int64_t networkMode) {
    DaemonRequest request;
    auto* r = request.mutable_start_network_monitoring();
    r->set_vpn_gateway(vpnGateway);
    // The device and address go into the utun_device and utun_address fields; networkMode is
    // copied without interpretation.
    r->set_utun_device(device);
    r->set_utun_address(address);
    r->mutable_dns_servers()->Add(dnsServers.begin(), dnsServers.end());
    r->set_network_mode(networkMode);
    return request;
}

DaemonRequest stopNetworkMonitoring() {
    DaemonRequest request;
    request.mutable_stop_network_monitoring();
    return request;
}

DaemonRequest teardown(const std::string& device, std::optional<std::string> address) {
    DaemonRequest request;
    request.mutable_teardown()->set_device(device);
    // Without an address the teardown names only the device.
    if (address)
        request.mutable_teardown()->set_address(*address);
    return request;
}

DaemonRequest batchOf(const std::vector<DaemonRequest>& routes) {
    DaemonRequest batch;
    // Each route is passed to addToRouteBatch against the same batch, in vector order; an empty
    // vector returns a request with no kind selected.
    for (const DaemonRequest& route : routes)
        addToRouteBatch(batch, route);
    return batch;
}

} // namespace tavo::daemon::testing
