/*
 * Turns received bytes into a DaemonRequest and names a request's operation for log lines.
 * decodeRequest rejects oversized input before parsing and returns nothing on any parse failure;
 * operationName maps each oneof case to a fixed name.
 */
#include "protocol/request_codec.h"

#include "protocol/message_limits.h"

namespace tavo::daemon {

std::optional<DaemonRequest> decodeRequest(const void* data, size_t size) {
    // Checking the size first also keeps the int cast below from overflowing, as 64 KiB fits in an
    // int.
    if (size > kMaxMessageSize)
        return std::nullopt;
    DaemonRequest request;
    // A zero-byte packet parses successfully as a request with no operation set, which
    // operationName then reports as "unknown".
    if (!request.ParseFromArray(data, static_cast<int>(size)))
        return std::nullopt;
    return request;
}

std::string operationName(const DaemonRequest& request) {
    // The names are the protocol's own spellings, not derived from the enum:
    // kConfigureIpv6Interface logs as "configureIPv6Interface", kSetDns as "setDNS".
    switch (request.operation_case()) {
    case DaemonRequest::kGetVersion:
        return "getVersion";
    case DaemonRequest::kCreateTunDevice:
        return "createTunDevice";
    case DaemonRequest::kConfigureInterface:
        return "configureInterface";
    case DaemonRequest::kConfigureIpv6Interface:
        return "configureIPv6Interface";
    case DaemonRequest::kAddRoute:
        return "addRoute";
    case DaemonRequest::kRemoveRoute:
        return "removeRoute";
    case DaemonRequest::kAddHostRoute:
        return "addHostRoute";
    case DaemonRequest::kRemoveHostRoute:
        return "removeHostRoute";
    case DaemonRequest::kGetDefaultGateway:
        return "getDefaultGateway";
    case DaemonRequest::kSetDefaultRoute:
        return "setDefaultRoute";
    case DaemonRequest::kAddIpv6Route:
        return "addIPv6Route";
    case DaemonRequest::kRemoveIpv6Route:
        return "removeIPv6Route";
    case DaemonRequest::kGetDefaultDnsServers:
        return "getDefaultDNSServers";
    case DaemonRequest::kSetDns:
        return "setDNS";
    case DaemonRequest::kSetIpv6Dns:
        return "setIPv6DNS";
    case DaemonRequest::kResetDns:
        return "resetDNS";
    case DaemonRequest::kSetIpv4ServiceState:
        return "setIPv4ServiceState";
    case DaemonRequest::kResetIpv4ServiceState:
        return "resetIPv4ServiceState";
    case DaemonRequest::kStartNetworkMonitoring:
        return "startNetworkMonitoring";
    case DaemonRequest::kStopNetworkMonitoring:
        return "stopNetworkMonitoring";
    case DaemonRequest::kTeardown:
        return "teardown";
    case DaemonRequest::kAddRoutes:
        return "addRoutes";
    case DaemonRequest::kRemoveRoutes:
        return "removeRoutes";
    case DaemonRequest::kAddIpv6Routes:
        return "addIPv6Routes";
    case DaemonRequest::kRemoveIpv6Routes:
        return "removeIPv6Routes";
    case DaemonRequest::OPERATION_NOT_SET:
        break;
    }
    // Reached for OPERATION_NOT_SET and for any oneof case without its own entry above.
    return "unknown";
}

} // namespace tavo::daemon
