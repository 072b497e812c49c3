#include "service/daemon_service.h"

#include "daemon_log.h"
#include "dns/dns_error.h"
#include "dns/dns_manager.h"
#include "interface/interface_error.h"
#include "interface/teardown_sequence.h"
#include "monitor/network_change_monitor.h"
#include "route/route_error.h"
#include "tunnel/tunnel_error.h"
#include "validation/request_validator.h"

#include <unistd.h>

#include <vector>

namespace tavo::daemon {
namespace {

std::optional<std::string> optionalText(bool present, const std::string& value)
{
    return present ? std::optional<std::string>(value) : std::nullopt;
}

std::vector<std::string> texts(const google::protobuf::RepeatedPtrField<std::string>& values)
{
    return {values.begin(), values.end()};
}

} // namespace

DaemonService::DaemonService(sd_event* event, std::unique_ptr<DNSManager> dns)
    : event_(event), dns_(std::move(dns))
{
}

DaemonService::~DaemonService() = default;

DaemonReply DaemonService::errorReply(ErrorCode code, const std::string& message)
{
    DaemonReply reply;
    DaemonError* error = reply.mutable_error();
    error->set_domain(std::string(daemonIdentifier()) + ".error");
    error->set_code(static_cast<int32_t>(code));
    error->set_message(message);
    return reply;
}

ServiceReply DaemonService::handle(const DaemonRequest& request)
{
    ServiceReply result = dispatch(request);
    result.reply.set_operation(static_cast<int32_t>(request.operation_case()));
    return result;
}

ServiceReply DaemonService::dispatch(const DaemonRequest& request)
{
    if (const auto failure = validateRequest(request))
        return {errorReply(ErrorCode::Validation, *failure), {}};

    try {
        switch (request.operation_case()) {
        case DaemonRequest::kGetVersion: return {getVersion(), {}};
        case DaemonRequest::kCreateTunDevice: return createTunDevice(request.create_tun_device());
        case DaemonRequest::kGetDefaultGateway: return {getDefaultGateway(), {}};
        case DaemonRequest::kGetDefaultDnsServers: return {getDefaultDNSServers(), {}};
        default: return {perform(request), {}};
        }
    } catch (const RouteError& error) {
        return {errorReply(ErrorCode::SystemCall, error.what()), {}};
    } catch (const InterfaceError& error) {
        return {errorReply(ErrorCode::SystemCall, error.what()), {}};
    } catch (const DNSError& error) {
        return {errorReply(ErrorCode::SystemCall, error.what()), {}};
    } catch (const std::exception& error) {
        // Not a component error (for example memory exhaustion): still one reply, never a crash.
        logError(LogCategory::Daemon, std::string("操作失败: ") + error.what());
        return {errorReply(ErrorCode::SystemCall, error.what()), {}};
    }
}

DaemonReply DaemonService::getVersion() const
{
    DaemonReply reply;
    reply.mutable_version()->set_version(TAVO_DAEMON_VERSION);
    reply.mutable_version()->set_pid(static_cast<int32_t>(getpid()));
    return reply;
}

ServiceReply DaemonService::createTunDevice(const CreateTunDeviceRequest& request)
{
    const int32_t unit = request.preferred_unit();
    try {
        TunDevice device = tunnels_.create(unit < 0 ? std::nullopt : std::optional<int32_t>(unit));
        logDefault(LogCategory::Daemon,
                   "utun 创建成功: " + device.name + " (fd " + std::to_string(device.fd.get()) + ")");
        ServiceReply result;
        result.reply.mutable_tun_device()->set_interface_name(device.name);
        // The descriptor leaves with the reply and is closed here once sent: the client holds the
        // only copy, and the device lives as long as the client keeps it open.
        result.fd = std::move(device.fd);
        return result;
    } catch (const TunnelError& error) {
        logError(LogCategory::Daemon, std::string("utun 创建失败: ") + error.what());
        return {errorReply(ErrorCode::TunnelCreation, error.what()), {}};
    }
}

DaemonReply DaemonService::getDefaultGateway()
{
    const DefaultGateway gateway = routes_.getDefaultGateway();
    DaemonReply reply;
    reply.mutable_default_gateway()->set_gateway(gateway.router);
    reply.mutable_default_gateway()->set_interface_name(gateway.interfaceName);
    return reply;
}

DaemonReply DaemonService::getDefaultDNSServers()
{
    DaemonReply reply;
    auto* result = reply.mutable_dns_servers();
    for (const std::string& server : dns_->getDefaultDNSServers())
        result->add_servers(server);
    return reply;
}

NetworkChangeMonitor& DaemonService::monitor()
{
    if (!monitor_)
        monitor_ = std::make_unique<NetworkChangeMonitor>(event_, routes_, *dns_);
    return *monitor_;
}

// The operations whose only result is success or an error.
DaemonReply DaemonService::perform(const DaemonRequest& request)
{
    switch (request.operation_case()) {
    case DaemonRequest::kConfigureInterface: {
        const auto& r = request.configure_interface();
        interfaces_.configureIPv4(r.device(), r.address(), optionalText(r.has_netmask(), r.netmask()),
                                  optionalText(r.has_point_to_point(), r.point_to_point()), r.mtu());
        break;
    }
    case DaemonRequest::kConfigureIpv6Interface: {
        const auto& r = request.configure_ipv6_interface();
        interfaces_.configureIPv6(r.device(), r.address(), r.prefix_len(), r.mtu());
        break;
    }
    case DaemonRequest::kAddRoute: {
        const auto& r = request.add_route();
        routes_.addRoute(r.destination(), r.netmask(), optionalText(r.has_gateway(), r.gateway()),
                         optionalText(r.has_device(), r.device()));
        break;
    }
    case DaemonRequest::kRemoveRoute:
        routes_.removeRoute(request.remove_route().destination(), request.remove_route().netmask());
        break;
    case DaemonRequest::kAddHostRoute:
        routes_.addHostRoute(request.add_host_route().host(), request.add_host_route().gateway());
        break;
    case DaemonRequest::kRemoveHostRoute:
        routes_.removeHostRoute(request.remove_host_route().host());
        break;
    case DaemonRequest::kSetDefaultRoute:
        routes_.setDefaultRoute(request.set_default_route().gateway(), request.set_default_route().device());
        break;
    case DaemonRequest::kAddIpv6Route: {
        const auto& r = request.add_ipv6_route();
        routes_.addIPv6Route(r.destination(), r.prefix_len(), optionalText(r.has_gateway(), r.gateway()),
                             optionalText(r.has_device(), r.device()));
        break;
    }
    case DaemonRequest::kRemoveIpv6Route:
        routes_.removeIPv6Route(request.remove_ipv6_route().destination(), request.remove_ipv6_route().prefix_len());
        break;
    case DaemonRequest::kSetDns: {
        const auto& r = request.set_dns();
        dns_->setDNS(r.device(), texts(r.servers()), texts(r.search_domains()), r.override_primary(),
                     texts(r.supplemental_match_domains()));
        break;
    }
    case DaemonRequest::kSetIpv6Dns: {
        const auto& r = request.set_ipv6_dns();
        dns_->setIPv6DNS(r.device(), texts(r.servers()), texts(r.search_domains()));
        break;
    }
    case DaemonRequest::kResetDns: dns_->resetDNS(request.reset_dns().device()); break;
    case DaemonRequest::kSetIpv4ServiceState: {
        const auto& r = request.set_ipv4_service_state();
        dns_->setIPv4ServiceState(r.device(), r.address(), optionalText(r.has_router(), r.router()));
        break;
    }
    case DaemonRequest::kResetIpv4ServiceState:
        dns_->resetIPv4ServiceState(request.reset_ipv4_service_state().device());
        break;
    case DaemonRequest::kStartNetworkMonitoring: {
        const auto& r = request.start_network_monitoring();
        monitor().start(r.vpn_gateway(), r.utun_device(), r.utun_address(), texts(r.dns_servers()),
                        r.network_mode());
        break;
    }
    case DaemonRequest::kStopNetworkMonitoring: monitor().stop(); break;
    case DaemonRequest::kTeardown: {
        const auto& r = request.teardown();
        TeardownSequence(*dns_, interfaces_).run(r.device(), optionalText(r.has_address(), r.address()));
        break;
    }
    default: return errorReply(ErrorCode::Validation, "未知的操作");
    }
    return DaemonReply();
}

} // namespace tavo::daemon
