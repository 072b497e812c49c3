/*
 * Turns each DaemonRequest into calls on the interface, route, DNS and tunnel components, and
 * builds the DaemonReply, mapping component exceptions to error objects with a code. handle()
 * stamps the reply that dispatch() builds: dispatch validates first, sends route batches through
 * changeRoutes and applyRoutes, sends the three queries to their getters, and sends everything
 * else to perform. handleLater instead hands tunnel creation to the worker. The ChangeLedger is
 * shared by all of these: route adds are recorded before the kernel call and withdrawn when it
 * fails, DNS devices and the monitor are recorded per caller, and saves follow the changes. At
 * client exit, startup and shutdown, the ledger's owner records drive ChangeReverter to undo a
 * client's changes, or resumeMonitoring to take them over.
 */
#include "service/daemon_service.h"

#include "daemon_log.h"
#include "dns/dns_error.h"
#include "dns/dns_manager.h"
#include "interface/interface_error.h"
#include "interface/teardown_sequence.h"
#include "monitor/network_change_monitor.h"
#include "recovery/change_reverter.h"
#include "recovery/route_record.h"
#include "recovery/uplink_route_mover.h"
#include "route/route_error.h"
#include "validation/request_validator.h"

#include <unistd.h>

#include <vector>

namespace tavo::daemon {
namespace {

// When has_x() is false this gives nullopt, so a field that is present but empty stays distinct
// from one that is absent.
std::optional<std::string> optionalText(bool present, const std::string& value) {
    return present ? std::optional<std::string>(value) : std::nullopt;
}

// Copies the repeated field in order; an empty field gives an empty vector.
std::vector<std::string> texts(const google::protobuf::RepeatedPtrField<std::string>& values) {
    return {values.begin(), values.end()};
}

// router and router_device are left unset here; rememberUplink fills them in once the monitor has
// chosen an uplink.
state::MonitorRecord monitorRecordOf(const StartNetworkMonitoringRequest& r) {
    state::MonitorRecord record;
    record.set_vpn_gateway(r.vpn_gateway());
    record.set_utun_device(r.utun_device());
    record.set_utun_address(r.utun_address());
    *record.mutable_dns_servers() = r.dns_servers();
    record.set_network_mode(r.network_mode());
    return record;
}

// The device an operation would change, when it names one: the interface, DNS and service-state
// operations, and the monitor (which rewrites the device's DNS after a network change).
std::optional<std::string> deviceChangedBy(const DaemonRequest& request) {
    // Route operations, version and gateway queries, tunnel creation and stop-monitoring have no
    // device field, so they fall to the default branch and refuseForeignDevice lets them through.
    switch (request.operation_case()) {
    case DaemonRequest::kConfigureInterface:
        return request.configure_interface().device();
    case DaemonRequest::kConfigureIpv6Interface:
        return request.configure_ipv6_interface().device();
    case DaemonRequest::kTeardown:
        return request.teardown().device();
    case DaemonRequest::kSetDns:
        return request.set_dns().device();
    case DaemonRequest::kSetIpv6Dns:
        return request.set_ipv6_dns().device();
    case DaemonRequest::kResetDns:
        return request.reset_dns().device();
    case DaemonRequest::kSetIpv4ServiceState:
        return request.set_ipv4_service_state().device();
    case DaemonRequest::kResetIpv4ServiceState:
        return request.reset_ipv4_service_state().device();
    case DaemonRequest::kStartNetworkMonitoring:
        return request.start_network_monitoring().utun_device();
    default:
        return std::nullopt;
    }
}

// Only the tunnel devices this daemon made are changed; any other existing device is refused
// before anything changes. A name no device has is left to the operation, which then changes no
// interface (the kernel reports the missing device; a reset only undoes what was recorded).
void refuseForeignDevice(const DaemonRequest& request) {
    // Runs before perform calls any component, so a refused request changes nothing, not even the
    // ledger. Its InterfaceError reaches the client through dispatch as a SystemCall error.
    const std::optional<std::string> device = deviceChangedBy(request);
    if (device && TunnelManager::makerOf(*device) == DeviceMaker::Other)
        throw InterfaceError("拒绝更改不是本守护进程创建的设备: " + *device);
}

} // namespace

// Both ledger callbacks capture this. One exports the DNS manager's state so it is saved alongside
// the owner records, and the other runs onClientExit for a recorded client whose process has
// ended. dns_ is declared before ledger_, so it already exists when the ledger is built.
DaemonService::DaemonService(sd_event* event, std::unique_ptr<DNSManager> dns, StateFile stateFile)
    : event_(event), tunnelWorker_(event), dns_(std::move(dns)),
      ledger_(
          event, std::move(stateFile), [this] { return dns_->exportState(); },
          [this](const ClientIdentity& client) { onClientExit(client); }) {
    // Registered only after ledger_ is constructed, because the hook saves it.
    dns_->setBeforeChange([this] { ledger_.save(); });
}

// Defined here rather than in the header because the header only forward-declares DNSManager and
// NetworkChangeMonitor, and their unique_ptrs need complete types to be destroyed.
DaemonService::~DaemonService() = default;

namespace {

// The domain is the daemon identifier with ".error" appended, and the code is the ErrorCode's
// integer value: Validation 1, TunnelCreation 2, SystemCall 3.
DaemonError errorOf(ErrorCode code, const std::string& message) {
    DaemonError error;
    error.set_domain(std::string(daemonIdentifier()) + ".error");
    error.set_code(static_cast<int32_t>(code));
    error.set_message(message);
    return error;
}

} // namespace

DaemonReply DaemonService::errorReply(ErrorCode code, const std::string& message) {
    DaemonReply reply;
    *reply.mutable_error() = errorOf(code, message);
    return reply;
}

// Every reply, errors included, carries the operation case number of the request it answers.
ServiceReply DaemonService::handle(const DaemonRequest& request, const ClientIdentity& caller) {
    ServiceReply result = dispatch(request, caller);
    result.reply.set_operation(static_cast<int32_t>(request.operation_case()));
    return result;
}

ServiceReply DaemonService::dispatch(const DaemonRequest& request, const ClientIdentity& caller) {
    // Validation runs before any component is touched. A failure text becomes a Validation error,
    // and the empty {} leaves the reply without a descriptor.
    if (const auto failure = validateRequest(request))
        return {errorReply(ErrorCode::Validation, *failure), {}};

    // Every branch here returns an empty fd; only tunDeviceReply, reached through handleLater,
    // fills one.
    try {
        switch (request.operation_case()) {
        case DaemonRequest::kGetVersion:
            return {getVersion(), {}};
        case DaemonRequest::kGetDefaultGateway:
            return {getDefaultGateway(), {}};
        case DaemonRequest::kGetDefaultDnsServers:
            return {getDefaultDNSServers(), {}};
        case DaemonRequest::kAddRoutes:
        case DaemonRequest::kRemoveRoutes:
        case DaemonRequest::kAddIpv6Routes:
        case DaemonRequest::kRemoveIpv6Routes:
            return {changeRoutes(request, caller), {}};
        default:
            return {perform(request, caller), {}};
        }
    } catch (const RouteError& error) {
        // Each of the three component error types maps to SystemCall with the component's own
        // message, and none of them is logged, unlike the general case below.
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

DaemonReply DaemonService::getVersion() const {
    DaemonReply reply;
    // The pid lets a caller tell which daemon process answered.
    reply.mutable_version()->set_version(TAVO_DAEMON_VERSION);
    reply.mutable_version()->set_pid(static_cast<int32_t>(getpid()));
    return reply;
}

// Returns false for any other operation, and also for a createTunDevice that fails validation.
// That invalid request then goes through handle() and gets its Validation error at once.
bool DaemonService::handleLater(const DaemonRequest& request, std::function<void(ServiceReply)> answer) {
    if (!request.has_create_tun_device() || validateRequest(request))
        return false;
    // A negative preferred unit, for example -1, passes nullopt (no preference); a unit of 0 or
    // more asks for that unit.
    const int32_t unit = request.create_tun_device().preferred_unit();
    tunnelWorker_.create(unit < 0 ? std::nullopt : std::optional<int32_t>(unit),
                         [answer = std::move(answer)](TunnelResult result) {
                             ServiceReply reply = tunDeviceReply(std::move(result));
                             reply.reply.set_operation(DaemonRequest::kCreateTunDevice);
                             answer(std::move(reply));
                         });
    return true;
}

ServiceReply DaemonService::tunDeviceReply(TunnelResult result) {
    // Without a device, result.error is both logged and sent back as a TunnelCreation error with
    // no descriptor.
    if (!result.device) {
        logError(LogCategory::Daemon, "utun 创建失败: " + result.error);
        return {errorReply(ErrorCode::TunnelCreation, result.error), {}};
    }
    TunDevice& device = *result.device;
    logDefault(LogCategory::Daemon, "utun 创建成功: " + device.name + " (fd " + std::to_string(device.fd.get()) + ")");
    ServiceReply reply;
    reply.reply.mutable_tun_device()->set_interface_name(device.name);
    // The descriptor leaves with the reply and is closed here once sent: the client holds the only
    // copy, and the device lives as long as the client keeps it open.
    reply.fd = std::move(device.fd);
    return reply;
}

DaemonReply DaemonService::getDefaultGateway() {
    // A failure to read the gateway throws out to dispatch, which turns it into an error reply.
    const DefaultGateway gateway = routes_.getDefaultGateway();
    DaemonReply reply;
    reply.mutable_default_gateway()->set_gateway(gateway.router);
    reply.mutable_default_gateway()->set_interface_name(gateway.interfaceName);
    return reply;
}

DaemonReply DaemonService::getDefaultDNSServers() {
    DaemonReply reply;
    auto* result = reply.mutable_dns_servers();
    for (const std::string& server : dns_->getDefaultDNSServers())
        result->add_servers(server);
    return reply;
}

NetworkChangeMonitor& DaemonService::monitor() {
    // The monitor is built on first use and then kept, so every later call returns the same
    // instance with the same two callbacks. A stop or a revert that reaches here first also
    // creates it.
    if (!monitor_) {
        monitor_ = std::make_unique<NetworkChangeMonitor>(event_, routes_, *dns_);
        monitor_->setUplinkFollower(
            [this](const std::string& router, const std::string& device) { followUplink(router, device); });
        // Each DNS rewrite the monitor makes is recorded for the client that owns the monitor.
        // With no owner the rewrite is not recorded at all.
        monitor_->setDnsWriteNotice([this](const std::string& device) {
            if (const std::optional<ClientIdentity> owner = ledger_.monitorOwner())
                ledger_.addDnsDevice(*owner, device);
        });
    }
    return *monitor_;
}

// One route of a batch. record is what the ledger stores, change is the prepared kernel change,
// and error becomes that route's outcome. A route with no change is skipped by applyRoutes.
struct DaemonService::PlannedRoute {
    state::RouteRecord record;
    std::optional<RouteManager::Change> change; // absent when the route failed before the kernel
    std::optional<DaemonError> error;
};

namespace {

using PlannedRoute = DaemonService::PlannedRoute;

// Checks and prepares each route as its one-route request would be: a route that fails a rule or
// cannot be prepared gets that request's error and goes no further; the others are not held up.
template <typename Route, typename Prepare>
std::vector<PlannedRoute> plan(const google::protobuf::RepeatedPtrField<Route>& routes, Prepare prepare) {
    // One entry per requested route, in request order, so outcome i answers route i even when
    // earlier routes fail.
    std::vector<PlannedRoute> planned(static_cast<size_t>(routes.size()));
    for (int i = 0; i < routes.size(); ++i) {
        PlannedRoute& route = planned[static_cast<size_t>(i)];
        // A route that fails validation keeps an empty change and never reaches prepare.
        if (const auto failure = validateRoute(routes[i])) {
            route.error = errorOf(ErrorCode::Validation, *failure);
            continue;
        }
        try {
            prepare(routes[i], route);
        } catch (const RouteError& error) {
            // Clearing change makes applyRoutes skip this route, whatever prepare had assigned
            // before it threw. Only RouteError is caught here; any other exception fails the whole
            // batch in dispatch.
            route.change.reset();
            route.error = errorOf(ErrorCode::SystemCall, error.what());
        }
    }
    return planned;
}

} // namespace

// Each case builds the record before preparing the change, because the remove cases pass that
// record to addedWith. For a default route the ledger does not hold, addedWith throws, and plan
// turns that into this route's error.
DaemonReply DaemonService::changeRoutes(const DaemonRequest& request, const ClientIdentity& caller) {
    std::vector<PlannedRoute> routes;
    // Add unless a remove case sets Remove; the batch kind decides the ledger bookkeeping in
    // applyRoutes.
    RouteBatch batch = RouteBatch::Add;
    switch (request.operation_case()) {
    case DaemonRequest::kAddRoutes:
        routes = plan(request.add_routes().routes(), [&](const AddRouteRequest& r, PlannedRoute& route) {
            const auto gateway = optionalText(r.has_gateway(), r.gateway());
            const auto device = optionalText(r.has_device(), r.device());
            route.record = netRouteRecord(r.destination(), r.netmask(), gateway, device);
            route.change = routes_.prepareAddRoute(r.destination(), r.netmask(), gateway, device);
        });
        break;
    case DaemonRequest::kRemoveRoutes:
        batch = RouteBatch::Remove;
        routes = plan(request.remove_routes().routes(), [&](const RemoveRouteRequest& r, PlannedRoute& route) {
            // A removal's record carries only destination and netmask, with no gateway or device.
            route.record = netRouteRecord(r.destination(), r.netmask(), std::nullopt, std::nullopt);
            route.change = routes_.prepareRemoveRoute(r.destination(), r.netmask(), addedWith(route.record));
        });
        break;
    case DaemonRequest::kAddIpv6Routes:
        routes = plan(request.add_ipv6_routes().routes(), [&](const AddIPv6RouteRequest& r, PlannedRoute& route) {
            const auto gateway = optionalText(r.has_gateway(), r.gateway());
            const auto device = optionalText(r.has_device(), r.device());
            route.record = ipv6RouteRecord(r.destination(), r.prefix_len(), gateway, device);
            route.change = routes_.prepareAddIPv6Route(r.destination(), r.prefix_len(), gateway, device);
        });
        break;
    case DaemonRequest::kRemoveIpv6Routes:
        batch = RouteBatch::Remove;
        routes = plan(request.remove_ipv6_routes().routes(), [&](const RemoveIPv6RouteRequest& r, PlannedRoute& route) {
            route.record = ipv6RouteRecord(r.destination(), r.prefix_len(), std::nullopt, std::nullopt);
            route.change = routes_.prepareRemoveIPv6Route(r.destination(), r.prefix_len(), addedWith(route.record));
        });
        break;
    default:
        return errorReply(ErrorCode::Validation, "未知的操作");
    }
    return applyRoutes(batch, caller, routes);
}

// Added routes are recorded (one append) before the kernel sees any of them, and those the kernel
// refused are withdrawn (one more); removed routes are forgotten once the kernel removed them.
DaemonReply DaemonService::applyRoutes(RouteBatch batch, const ClientIdentity& caller,
                                       std::vector<PlannedRoute>& routes) {
    // sent, changes and records are parallel: index i in each is the same route, and failures[i]
    // below is read for sent[i].
    std::vector<PlannedRoute*> sent;
    std::vector<RouteManager::Change> changes;
    std::vector<state::RouteRecord> records;
    for (PlannedRoute& route : routes) {
        if (!route.change)
            continue;
        sent.push_back(&route);
        changes.push_back(std::move(*route.change));
        records.push_back(route.record);
    }
    // A remove batch records nothing beforehand.
    if (batch == RouteBatch::Add)
        ledger_.addRoutes(caller, records);
    const std::vector<std::optional<RouteError>> failures = routes_.apply(changes);

    std::vector<state::RouteRecord> refused;
    std::vector<state::RouteRecord> removed;
    // In an add batch, removed only collects the routes that went in and is not used afterwards;
    // in a remove batch it lists what the kernel really removed.
    for (size_t i = 0; i < sent.size(); ++i) {
        if (failures[i]) {
            sent[i]->error = errorOf(ErrorCode::SystemCall, failures[i]->what());
            refused.push_back(sent[i]->record);
        } else {
            removed.push_back(sent[i]->record);
        }
    }
    // Refused adds are withdrawn in one call. Removals the kernel refused are not forgotten, so
    // their records stay and they remain undoable.
    if (batch == RouteBatch::Add)
        ledger_.withdrawRoutes(caller, refused);
    else
        ledger_.forgetRoutes(removed);

    // There is one outcome per requested route, in order; an outcome without an error means that
    // route succeeded.
    DaemonReply reply;
    auto* outcomes = reply.mutable_route_outcomes()->mutable_outcomes();
    outcomes->Reserve(static_cast<int>(routes.size()));
    for (PlannedRoute& route : routes) {
        RouteOutcome* outcome = outcomes->Add();
        if (route.error)
            *outcome->mutable_error() = std::move(*route.error);
    }
    return reply;
}

void DaemonService::addRecordedRoute(const ClientIdentity& caller, const state::RouteRecord& route,
                                     const std::function<void()>& add) {
    ledger_.addRoute(caller, route);
    try {
        add();
    } catch (...) {
        ledger_.withdrawRoute(caller, route);
        throw;
    }
}

// A default route is removed only when this daemon added it, and then only that one: the machine's
// own default route (often static as well) must survive a wrong or hostile request.
std::optional<NextHop> DaemonService::addedWith(const state::RouteRecord& route) const {
    // A route that is not a default route gets nullopt without the ledger being consulted.
    if (!isDefaultRoute(route))
        return std::nullopt;
    const state::RouteRecord* added = ledger_.findRoute(route);
    if (!added)
        throw RouteError("拒绝删除不是本守护进程添加的默认路由: " + describeRoute(route));
    return nextHopOf(*added);
}

// The monitor is recorded for caller before it starts, because rememberUplink then writes the
// uplink it chose into that very record and saves it.
void DaemonService::startMonitoring(const ClientIdentity& caller, const state::MonitorRecord& record) {
    ledger_.setMonitor(caller, record);
    monitor().start(record.vpn_gateway(), record.utun_device(), record.utun_address(), texts(record.dns_servers()),
                    record.network_mode());
    rememberUplink();
}

// The uplink the monitor's routes now go through, for a daemon that resumes the monitor later.
void DaemonService::rememberUplink() {
    // Nothing is saved without a recorded monitor and a monitor object. An unknown gateway or
    // device is stored as an empty string, which resumeMonitoring reads as no uplink.
    state::MonitorRecord* record = ledger_.monitorRecord();
    if (!record || !monitor_)
        return;
    record->set_router(monitor_->lastGateway().value_or(""));
    record->set_router_device(monitor_->lastDevice().value_or(""));
    ledger_.save();
}

void DaemonService::followUplink(const std::string& router, const std::string& device) {
    const state::MonitorRecord* record = ledger_.monitorRecord();
    if (!record)
        return;
    // The mover gets the VPN gateway and the old router device from the record, plus the new
    // router and device. The record is then updated to the new uplink.
    UplinkRouteMover(ledger_, routes_).follow(record->vpn_gateway(), record->router_device(), router, device);
    rememberUplink();
}

void DaemonService::onClientExit(const ClientIdentity& client) {
    logDefault(LogCategory::Daemon, "客户端进程已退出 (pid " + std::to_string(client.pid) + ")");
    // release returns the client's owner record and drops it from the ledger. A client with
    // nothing recorded returns early, with no revert and no save.
    const std::optional<state::OwnerRecord> owned = ledger_.release(client);
    if (!owned)
        return;
    ChangeReverter(routes_, *dns_, [this] { monitor().stop(); }).revert(*owned);
    ledger_.save();
}

void DaemonService::resumeSavedState() {
    // With no saved state there is nothing to adopt and no save.
    const std::optional<state::DaemonState> saved = ledger_.loadSaved();
    if (!saved)
        return;
    // The earlier daemon's DNS state is imported first, before any owner's changes are undone or
    // resumed.
    dns_->importState(saved->dns());
    for (const state::OwnerRecord& owner : saved->owners()) {
        const std::string pid = std::to_string(owner.pid());
        if (!ledger_.adopt(owner)) {
            logDefault(LogCategory::Daemon, "上次运行的客户端 (pid " + pid + ") 已退出");
            ChangeReverter(routes_, *dns_, [this] { monitor().stop(); }).revert(owner);
            continue;
        }
        logDefault(LogCategory::Daemon, "接管客户端 (pid " + pid + ") 的网络配置");
        if (owner.has_monitor())
            resumeMonitoring(owner.monitor());
    }
    // One save after the loop writes the ledger as it stands after every adoption and revert.
    ledger_.save();
}

void DaemonService::resumeMonitoring(const state::MonitorRecord& record) {
    monitor().start(record.vpn_gateway(), record.utun_device(), record.utun_address(), texts(record.dns_servers()),
                    record.network_mode());
    // The uplink may have changed while no daemon was watching: the routes follow it now.
    if (!record.router().empty())
        monitor().assumeUplink(record.router(), record.router_device());
    rememberUplink();
}

void DaemonService::shutdown(bool forGood) {
    // The ternary yields a vector value in both branches, so releasing owners inside the loop
    // leaves the list being walked untouched. With forGood false the loop is empty and nothing is
    // undone.
    for (const ClientIdentity& owner : forGood ? ledger_.owners() : std::vector<ClientIdentity>{}) {
        if (const std::optional<state::OwnerRecord> owned = ledger_.release(owner))
            ChangeReverter(routes_, *dns_, [this] { monitor().stop(); }).revert(*owned);
    }
    if (!ledger_.ownsAnything()) {
        ledger_.removeFile();
        return;
    }
    // shutdown makes no save of its own, so the file stays as the last save wrote it.
    for (const ClientIdentity& owner : ledger_.owners())
        logDefault(LogCategory::Daemon,
                   "保留客户端 (pid " + std::to_string(owner.pid) + ") 的网络配置，供下次启动的守护进程接管");
}

// The operations whose only result is success or an error.
DaemonReply DaemonService::perform(const DaemonRequest& request, const ClientIdentity& caller) {
    // The device check comes before every operation below, whether or not it records anything.
    refuseForeignDevice(request);
    switch (request.operation_case()) {
    case DaemonRequest::kConfigureInterface: {
        const auto& r = request.configure_interface();
        // Interface configuration adds no ledger record, though the save at the end still runs.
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
        const auto gateway = optionalText(r.has_gateway(), r.gateway());
        const auto device = optionalText(r.has_device(), r.device());
        addRecordedRoute(caller, netRouteRecord(r.destination(), r.netmask(), gateway, device),
                         [&] { routes_.addRoute(r.destination(), r.netmask(), gateway, device); });
        return DaemonReply();
    }
    case DaemonRequest::kRemoveRoute: {
        const auto& r = request.remove_route();
        const auto route = netRouteRecord(r.destination(), r.netmask(), std::nullopt, std::nullopt);
        // The kernel removal runs before the ledger forgets. A removal that throws, or an
        // addedWith refusal for a default route, therefore leaves the record in place.
        routes_.removeRoute(r.destination(), r.netmask(), addedWith(route));
        ledger_.forgetRoute(route);
        return DaemonReply();
    }
    case DaemonRequest::kAddHostRoute: {
        const auto& r = request.add_host_route();
        addRecordedRoute(caller, hostRouteRecord(r.host(), r.gateway()),
                         [&] { routes_.addHostRoute(r.host(), r.gateway()); });
        return DaemonReply();
    }
    case DaemonRequest::kRemoveHostRoute:
        // The host route is forgotten only after the kernel removal returns, matched by host with
        // no gateway.
        routes_.removeHostRoute(request.remove_host_route().host());
        ledger_.forgetRoute(hostRouteRecord(request.remove_host_route().host(), std::nullopt));
        return DaemonReply();
    case DaemonRequest::kSetDefaultRoute: {
        const auto& r = request.set_default_route();
        // Each half is recorded on its own: a lower half that went in stays undoable when the upper
        // one fails (it is not rolled back), and a failed lower half stops before the upper one.
        using Half = RouteManager::Half;
        for (const Half half : {Half::Lower, Half::Upper}) {
            const char* destination = half == Half::Lower ? "0.0.0.0" : "128.0.0.0";
            addRecordedRoute(caller, netRouteRecord(destination, "128.0.0.0", std::nullopt, r.device()),
                             [&] { routes_.addDefaultRouteHalf(half, r.gateway(), r.device()); });
        }
        return DaemonReply();
    }
    case DaemonRequest::kAddIpv6Route: {
        const auto& r = request.add_ipv6_route();
        const auto gateway = optionalText(r.has_gateway(), r.gateway());
        const auto device = optionalText(r.has_device(), r.device());
        addRecordedRoute(caller, ipv6RouteRecord(r.destination(), r.prefix_len(), gateway, device),
                         [&] { routes_.addIPv6Route(r.destination(), r.prefix_len(), gateway, device); });
        return DaemonReply();
    }
    case DaemonRequest::kRemoveIpv6Route: {
        const auto& r = request.remove_ipv6_route();
        const auto route = ipv6RouteRecord(r.destination(), r.prefix_len(), std::nullopt, std::nullopt);
        routes_.removeIPv6Route(r.destination(), r.prefix_len(), addedWith(route));
        ledger_.forgetRoute(route);
        return DaemonReply();
    }
    case DaemonRequest::kSetDns: {
        const auto& r = request.set_dns();
        // The device is recorded for caller before the DNS change is made, and the record is not
        // withdrawn if setDNS throws.
        ledger_.addDnsDevice(caller, r.device());
        dns_->setDNS(r.device(), texts(r.servers()), texts(r.search_domains()), r.override_primary(),
                     texts(r.supplemental_match_domains()));
        break;
    }
    case DaemonRequest::kSetIpv6Dns: {
        const auto& r = request.set_ipv6_dns();
        ledger_.addDnsDevice(caller, r.device());
        dns_->setIPv6DNS(r.device(), texts(r.servers()), texts(r.search_domains()));
        break;
    }
    case DaemonRequest::kResetDns:
        // The reset runs before the ledger forgets, so a reset that throws keeps the device
        // recorded.
        dns_->resetDNS(request.reset_dns().device());
        ledger_.forgetDnsDevice(request.reset_dns().device());
        break;
    case DaemonRequest::kSetIpv4ServiceState: {
        const auto& r = request.set_ipv4_service_state();
        // The service state is set without any ledger record of its own.
        dns_->setIPv4ServiceState(r.device(), r.address(), optionalText(r.has_router(), r.router()));
        break;
    }
    case DaemonRequest::kResetIpv4ServiceState:
        dns_->resetIPv4ServiceState(request.reset_ipv4_service_state().device());
        break;
    case DaemonRequest::kStartNetworkMonitoring: {
        startMonitoring(caller, monitorRecordOf(request.start_network_monitoring()));
        break;
    }
    case DaemonRequest::kStopNetworkMonitoring:
        // The monitor is stopped before its record is dropped; with no monitor yet, monitor()
        // creates one just to stop it.
        monitor().stop();
        ledger_.forgetMonitor();
        break;
    case DaemonRequest::kTeardown: {
        const auto& r = request.teardown();
        // The device is forgotten only once the whole teardown has run without throwing.
        TeardownSequence(*dns_, interfaces_).run(r.device(), optionalText(r.has_address(), r.address()));
        ledger_.forgetDnsDevice(r.device());
        break;
    }
    default:
        return errorReply(ErrorCode::Validation, "未知的操作");
    }
    // What the components changed beyond the request's own record (the DNS bookkeeping) is saved too.
    // A route operation changes nothing beyond its own record, which it has saved already.
    ledger_.save();
    return DaemonReply();
}

} // namespace tavo::daemon
