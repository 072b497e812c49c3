#pragma once

#include "interface/interface_manager.h"
#include "linux/unique_fd.h"
#include "route/route_manager.h"
#include "tavo_daemon.pb.h"
#include "tunnel/tunnel_manager.h"

#include <memory>

struct sd_event;

namespace tavo::daemon {

class DNSManager;
class NetworkChangeMonitor;

enum class ErrorCode : int32_t { Validation = 1, TunnelCreation = 2, SystemCall = 3 };

struct ServiceReply {
    DaemonReply reply;
    UniqueFd fd; // the tunnel descriptor of createTunDevice; travels with the reply
};

// Carries out the operations: validates the arguments, calls the component, turns its error into
// an error object with a code. One instance serves every connection; it runs on the daemon's one
// event loop, so the monitor and the DNS bookkeeping are never touched concurrently.
class DaemonService {
public:
    DaemonService(sd_event* event, std::unique_ptr<DNSManager> dns);
    ~DaemonService();
    DaemonService(const DaemonService&) = delete;
    DaemonService& operator=(const DaemonService&) = delete;

    ServiceReply handle(const DaemonRequest& request);

    // A reply carrying only an error object.
    static DaemonReply errorReply(ErrorCode code, const std::string& message);

private:
    ServiceReply dispatch(const DaemonRequest& request);
    ServiceReply createTunDevice(const CreateTunDeviceRequest& request);
    DaemonReply getVersion() const;
    DaemonReply getDefaultGateway();
    DaemonReply getDefaultDNSServers();
    DaemonReply perform(const DaemonRequest& request);
    NetworkChangeMonitor& monitor();

    sd_event* event_;
    TunnelManager tunnels_;
    InterfaceManager interfaces_;
    RouteManager routes_;
    std::unique_ptr<DNSManager> dns_;
    std::unique_ptr<NetworkChangeMonitor> monitor_;
};

} // namespace tavo::daemon
