#pragma once

#include "interface/interface_manager.h"
#include "linux/unique_fd.h"
#include "recovery/change_ledger.h"
#include "recovery/client_identity.h"
#include "recovery/state_file.h"
#include "route/route_manager.h"
#include "tavo_daemon.pb.h"
#include "tunnel/tunnel_worker.h"

#include <functional>
#include <memory>
#include <vector>

struct sd_event;

namespace tavo::daemon {

class DNSManager;
class NetworkChangeMonitor;

enum class ErrorCode : int32_t { Validation = 1, TunnelCreation = 2, SystemCall = 3 };

struct ServiceReply {
    DaemonReply reply;
    UniqueFd fd; // the tunnel descriptor of createTunDevice; travels with the reply
};

// Carries out the operations: validates the arguments, refuses a device the daemon did not make,
// calls the component, turns its error into an error object with a code. One instance serves every connection; it runs on the daemon's one
// event loop, so the monitor and the DNS bookkeeping are never touched concurrently.
//
// Every change is recorded for the client process that asked for it (in the state file, before it
// takes effect). When that process ends without undoing its changes, they are undone; a daemon
// started later resumes the changes of a client still running and undoes those of one gone.
class DaemonService {
public:
    DaemonService(sd_event* event, std::unique_ptr<DNSManager> dns, StateFile stateFile);
    ~DaemonService();
    DaemonService(const DaemonService&) = delete;
    DaemonService& operator=(const DaemonService&) = delete;

    // Takes over or undoes what an earlier daemon process left in the state file.
    void resumeSavedState();
    // The daemon is stopping: with nothing owned the state file goes; otherwise it stays for the
    // next daemon, and so do the changes (the clients are still using them). A daemon stopped for
    // good (no next daemon will come) undoes every client's changes first.
    void shutdown(bool forGood);

    ServiceReply handle(const DaemonRequest& request, const ClientIdentity& caller);
    // A tunnel device is made off the loop: for a valid createTunDevice this returns true and answer
    // runs later, on the loop, with the reply. Every other request goes to handle().
    bool handleLater(const DaemonRequest& request, std::function<void(ServiceReply)> answer);
    // Closes a descriptor off the loop (a tunnel device's that never reached its client).
    void dispose(UniqueFd fd) { tunnelWorker_.dispose(std::move(fd)); }

    // A reply carrying only an error object.
    static DaemonReply errorReply(ErrorCode code, const std::string& message);

    // One route of a batch on its way (defined with the code that handles batches).
    struct PlannedRoute;

private:
    ServiceReply dispatch(const DaemonRequest& request, const ClientIdentity& caller);
    static ServiceReply tunDeviceReply(TunnelResult result);
    DaemonReply getVersion() const;
    DaemonReply getDefaultGateway();
    DaemonReply getDefaultDNSServers();
    DaemonReply perform(const DaemonRequest& request, const ClientIdentity& caller);
    NetworkChangeMonitor& monitor();

    // A batch of route changes: each route checked and prepared on its own (PlannedRoute), then those
    // that passed recorded together, sent to the kernel together, and answered one by one.
    enum class RouteBatch { Add, Remove };
    DaemonReply applyRoutes(RouteBatch batch, const ClientIdentity& caller, std::vector<PlannedRoute>& routes);
    DaemonReply changeRoutes(const DaemonRequest& request, const ClientIdentity& caller);

    // Records route for caller, then runs add; an add that fails (a route that already existed,
    // for one) leaves no record, so the route is never removed on the caller's behalf.
    void addRecordedRoute(const ClientIdentity& caller, const state::RouteRecord& route,
                          const std::function<void()>& add);
    std::optional<NextHop> addedWith(const state::RouteRecord& route) const;
    void startMonitoring(const ClientIdentity& caller, const state::MonitorRecord& record);
    void resumeMonitoring(const state::MonitorRecord& record);
    void rememberUplink();
    void onClientExit(const ClientIdentity& client);
    void followUplink(const std::string& router, const std::string& device);

    sd_event* event_;
    TunnelWorker tunnelWorker_;
    InterfaceManager interfaces_;
    RouteManager routes_;
    std::unique_ptr<DNSManager> dns_;
    std::unique_ptr<NetworkChangeMonitor> monitor_;
    ChangeLedger ledger_;
};

} // namespace tavo::daemon
