/*
 * Checks the arguments of each daemon request and returns the text of the first problem, or
 * nullopt when all pass. Checks is a chain in which the first recorded failure stays and every
 * later step does nothing. One overload of check per request type lists its arguments in the order
 * they are reported. validateRequest picks the check by operation case. Batch route requests pass
 * there, and their routes are checked one by one through validateRoute.
 */
#include "validation/request_validator.h"

#include "validation/validation_rules.h"

#include <string_view>

namespace tavo::daemon {
namespace {

using Rule = bool (*)(const std::string&);
using Texts = google::protobuf::RepeatedPtrField<std::string>;

// Skip lets empty entries of a list pass without running the rule; Check runs the rule on them
// too.
enum class EmptyEntries { Check, Skip };

// A check list: each step runs only while every step before it passed.
class Checks {
public:
    // A required argument without a rule of its own.
    Checks& present(bool isPresent, std::string_view name) {
        // Only the first failure is kept: with device and address both missing, only the missing
        // device is reported.
        if (!failure_ && !isPresent)
            failure_ = "缺少参数: " + std::string(name);
        return *this;
    }

    // Presence comes first, so a missing argument reports its name instead of failing the rule on
    // an empty value.
    Checks& text(bool isPresent, const std::string& value, std::string_view name, Rule rule, std::string_view prefix) {
        present(isPresent, name);
        if (!failure_ && !rule(value))
            failure_ = std::string(prefix) + value;
        return *this;
    }

    // An absent optional argument passes. A present one, even an empty string, must satisfy the
    // rule.
    Checks& optionalText(bool isPresent, const std::string& value, Rule rule, std::string_view prefix) {
        if (!failure_ && isPresent && !rule(value))
            failure_ = std::string(prefix) + value;
        return *this;
    }

    Checks& interfaceName(bool isPresent, const std::string& value, std::string_view name) {
        return text(isPresent, value, name, isValidInterfaceName, "无效的接口名: ");
    }

    Checks& optionalInterfaceName(bool isPresent, const std::string& value) {
        return optionalText(isPresent, value, isValidInterfaceName, "无效的接口名: ");
    }

    Checks& mtu(bool isPresent, int32_t value) {
        present(isPresent, "mtu");
        // The rejected number is shown in the message, whatever range isValidMTU accepts.
        if (!failure_ && !isValidMTU(value))
            failure_ = "无效的 MTU: " + std::to_string(value);
        return *this;
    }

    Checks& prefixLength(bool isPresent, int32_t value) {
        present(isPresent, "prefixLen");
        if (!failure_ && !isValidPrefixLength(value))
            failure_ = "无效的前缀长度: " + std::to_string(value);
        return *this;
    }

    // Stops at the first bad entry and reports it; an empty list passes. With Skip, an entry "" is
    // passed over while the entries after it are still checked.
    Checks& each(const Texts& values, Rule rule, std::string_view prefix, EmptyEntries empty = EmptyEntries::Check) {
        for (const std::string& value : values) {
            if (failure_)
                break;
            if (empty == EmptyEntries::Skip && value.empty())
                continue;
            if (!rule(value))
                failure_ = std::string(prefix) + value;
        }
        return *this;
    }

    // Replaces whatever failed so far with one message (removeRoute reports no value).
    Checks& onFailureSay(std::string_view message) {
        // Only an existing failure is replaced, so a passing chain still yields nullopt.
        if (failure_)
            failure_ = std::string(message);
        return *this;
    }

    std::optional<std::string> result() const { return failure_; }

private:
    std::optional<std::string> failure_;
};

// The order of the steps decides which problem is reported when several are present.
std::optional<std::string> check(const ConfigureInterfaceRequest& r) {
    return Checks()
        .interfaceName(r.has_device(), r.device(), "device")
        .text(r.has_address(), r.address(), "address", isIPv4Address, "无效的 IP 地址: ")
        .optionalText(r.has_netmask(), r.netmask(), isIPv4Address, "无效的子网掩码: ")
        .optionalText(r.has_point_to_point(), r.point_to_point(), isIPv4Address, "无效的点对点地址: ")
        .mtu(r.has_mtu(), r.mtu())
        .result();
}

std::optional<std::string> check(const ConfigureIPv6InterfaceRequest& r) {
    return Checks()
        .interfaceName(r.has_device(), r.device(), "device")
        .text(r.has_address(), r.address(), "address", isIPv6Address, "无效的 IPv6 地址: ")
        .prefixLength(r.has_prefix_len(), r.prefix_len())
        .mtu(r.has_mtu(), r.mtu())
        .result();
}

std::optional<std::string> check(const AddRouteRequest& r) {
    return Checks()
        .text(r.has_destination(), r.destination(), "destination", isIPAddress, "无效的目标网络: ")
        .text(r.has_netmask(), r.netmask(), "netmask", isIPv4Address, "无效的子网掩码: ")
        .optionalText(r.has_gateway(), r.gateway(), isIPAddress, "无效的网关: ")
        .optionalInterfaceName(r.has_device(), r.device())
        .result();
}

// Presence is checked first and returned on its own, so a missing argument keeps its named message
// instead of being replaced below.
std::optional<std::string> check(const RemoveRouteRequest& r) {
    Checks checks;
    checks.present(r.has_destination(), "destination").present(r.has_netmask(), "netmask");
    if (checks.result())
        return checks.result();
    // Presence is already known here, so true is passed. The empty prefixes do not matter, because
    // onFailureSay replaces any value failure with one fixed message.
    return checks.text(true, r.destination(), "destination", isIPAddress, "")
        .text(true, r.netmask(), "netmask", isIPv4Address, "")
        .onFailureSay("无效的路由参数")
        .result();
}

std::optional<std::string> check(const AddHostRouteRequest& r) {
    return Checks()
        .text(r.has_host(), r.host(), "host", isIPAddress, "无效的主机地址: ")
        .text(r.has_gateway(), r.gateway(), "gateway", isIPAddress, "无效的网关: ")
        .result();
}

std::optional<std::string> check(const RemoveHostRouteRequest& r) {
    return Checks().text(r.has_host(), r.host(), "host", isIPAddress, "无效的主机地址: ").result();
}

std::optional<std::string> check(const SetDefaultRouteRequest& r) {
    return Checks()
        .text(r.has_gateway(), r.gateway(), "gateway", isIPv4Address, "无效的网关: ")
        .interfaceName(r.has_device(), r.device(), "device")
        .result();
}

std::optional<std::string> check(const AddIPv6RouteRequest& r) {
    return Checks()
        .text(r.has_destination(), r.destination(), "destination", isIPv6Address, "无效的 IPv6 目标: ")
        .prefixLength(r.has_prefix_len(), r.prefix_len())
        .optionalText(r.has_gateway(), r.gateway(), isIPv6Address, "无效的 IPv6 网关: ")
        .optionalInterfaceName(r.has_device(), r.device())
        .result();
}

std::optional<std::string> check(const RemoveIPv6RouteRequest& r) {
    return Checks()
        .text(r.has_destination(), r.destination(), "destination", isIPv6Address, "无效的 IPv6 目标: ")
        .prefixLength(r.has_prefix_len(), r.prefix_len())
        .result();
}

// overridePrimary is checked after the server and search lists, so a bad server is reported before
// a missing overridePrimary. Empty entries in the match domains are allowed.
std::optional<std::string> check(const SetDNSRequest& r) {
    return Checks()
        .interfaceName(r.has_device(), r.device(), "device")
        .each(r.servers(), isIPAddress, "无效的 DNS 服务器: ")
        .each(r.search_domains(), isValidDomain, "无效的搜索域: ")
        .present(r.has_override_primary(), "overridePrimary")
        .each(r.supplemental_match_domains(), isValidDomain, "无效的匹配域: ", EmptyEntries::Skip)
        .result();
}

std::optional<std::string> check(const SetIPv6DNSRequest& r) {
    return Checks()
        .interfaceName(r.has_device(), r.device(), "device")
        .each(r.servers(), isIPv6Address, "无效的 IPv6 DNS 服务器: ")
        .each(r.search_domains(), isValidDomain, "无效的搜索域: ")
        .result();
}

std::optional<std::string> check(const SetIPv4ServiceStateRequest& r) {
    return Checks()
        .interfaceName(r.has_device(), r.device(), "device")
        .text(r.has_address(), r.address(), "address", isIPv4Address, "无效的地址: ")
        .optionalText(r.has_router(), r.router(), isIPv4Address, "无效的路由器地址: ")
        .result();
}

// utunAddress and networkMode are only required to be present; their values are not checked here.
std::optional<std::string> check(const StartNetworkMonitoringRequest& r) {
    return Checks()
        .text(r.has_vpn_gateway(), r.vpn_gateway(), "vpnGateway", isIPAddress, "无效的 VPN 网关地址: ")
        .interfaceName(r.has_utun_device(), r.utun_device(), "utunDevice")
        .present(r.has_utun_address(), "utunAddress")
        .present(r.has_network_mode(), "networkMode")
        .result();
}

} // namespace

// Each route of a batch goes through the same checks as a single request of that kind.
std::optional<std::string> validateRoute(const AddRouteRequest& route) {
    return check(route);
}

std::optional<std::string> validateRoute(const RemoveRouteRequest& route) {
    return check(route);
}

std::optional<std::string> validateRoute(const AddIPv6RouteRequest& route) {
    return check(route);
}

std::optional<std::string> validateRoute(const RemoveIPv6RouteRequest& route) {
    return check(route);
}

std::optional<std::string> validateRequest(const DaemonRequest& request) {
    switch (request.operation_case()) {
    case DaemonRequest::kGetVersion:
    case DaemonRequest::kGetDefaultGateway:
    case DaemonRequest::kGetDefaultDnsServers:
    case DaemonRequest::kStopNetworkMonitoring:
    // A batch has no argument of its own: each of its routes is checked on its own, and a route
    // that fails is answered alone (validateRoute).
    case DaemonRequest::kAddRoutes:
    case DaemonRequest::kRemoveRoutes:
    case DaemonRequest::kAddIpv6Routes:
    case DaemonRequest::kRemoveIpv6Routes:
        return std::nullopt;
    // Only the presence of preferred_unit is required here; its value is not range-checked.
    case DaemonRequest::kCreateTunDevice:
        return Checks().present(request.create_tun_device().has_preferred_unit(), "preferredUnit").result();
    case DaemonRequest::kConfigureInterface:
        return check(request.configure_interface());
    case DaemonRequest::kConfigureIpv6Interface:
        return check(request.configure_ipv6_interface());
    case DaemonRequest::kAddRoute:
        return check(request.add_route());
    case DaemonRequest::kRemoveRoute:
        return check(request.remove_route());
    case DaemonRequest::kAddHostRoute:
        return check(request.add_host_route());
    case DaemonRequest::kRemoveHostRoute:
        return check(request.remove_host_route());
    case DaemonRequest::kSetDefaultRoute:
        return check(request.set_default_route());
    case DaemonRequest::kAddIpv6Route:
        return check(request.add_ipv6_route());
    case DaemonRequest::kRemoveIpv6Route:
        return check(request.remove_ipv6_route());
    case DaemonRequest::kSetDns:
        return check(request.set_dns());
    case DaemonRequest::kSetIpv6Dns:
        return check(request.set_ipv6_dns());
    case DaemonRequest::kResetDns:
        return Checks()
            .interfaceName(request.reset_dns().has_device(), request.reset_dns().device(), "device")
            .result();
    case DaemonRequest::kSetIpv4ServiceState:
        return check(request.set_ipv4_service_state());
    case DaemonRequest::kResetIpv4ServiceState: {
        const auto& r = request.reset_ipv4_service_state();
        return Checks().interfaceName(r.has_device(), r.device(), "device").result();
    }
    case DaemonRequest::kStartNetworkMonitoring:
        return check(request.start_network_monitoring());
    case DaemonRequest::kTeardown:
        return Checks().interfaceName(request.teardown().has_device(), request.teardown().device(), "device").result();
    // No operation set, like any case the switch does not list, ends in the unknown-operation
    // message below.
    case DaemonRequest::OPERATION_NOT_SET:
        break;
    }
    return "未知的操作";
}

} // namespace tavo::daemon
