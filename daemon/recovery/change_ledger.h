#pragma once

#include "recovery/client_identity.h"
#include "recovery/state_file.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sd_event;
struct sd_event_source;

namespace tavo::daemon {

// What the daemon changed on the system, per client process, kept in the state file. Every change
// is recorded (and saved) before it is made and forgotten after it is undone, so the file always
// covers at least what is in effect. A route change is one append to the file; every other change
// writes it whole. Each owner's process is watched through a pidfd: when it ends
// with changes still recorded, the exit handler runs on the event loop.
class ChangeLedger {
public:
    using ExitHandler = std::function<void(const ClientIdentity&)>;
    using DnsSnapshot = std::function<state::DnsRecord()>;

    ChangeLedger(sd_event* event, StateFile file, DnsSnapshot dnsSnapshot, ExitHandler onExit);
    ~ChangeLedger();
    ChangeLedger(const ChangeLedger&) = delete;
    ChangeLedger& operator=(const ChangeLedger&) = delete;

    // The state left by an earlier daemon (nothing when there is none).
    std::optional<state::DaemonState> loadSaved() const { return file_.load(); }

    // Takes over an owner of a saved state. False when its process is gone (nothing is taken over).
    bool adopt(const state::OwnerRecord& record);

    void addRoute(const ClientIdentity& owner, const state::RouteRecord& route);
    // Records many routes for owner with one write of the file.
    void addRoutes(const ClientIdentity& owner, const std::vector<state::RouteRecord>& routes);
    // The record of a route with this destination (and netmask or prefix length), of any owner.
    const state::RouteRecord* findRoute(const state::RouteRecord& route) const;
    // Forgets the routes of any owner with this destination (and netmask or prefix length).
    void forgetRoute(const state::RouteRecord& route);
    void forgetRoutes(const std::vector<state::RouteRecord>& routes);
    // Forgets the newest record of route made for owner (its change did not take effect).
    void withdrawRoute(const ClientIdentity& owner, const state::RouteRecord& route);
    void withdrawRoutes(const ClientIdentity& owner, const std::vector<state::RouteRecord>& routes);
    void addDnsDevice(const ClientIdentity& owner, const std::string& device);
    void forgetDnsDevice(const std::string& device);
    // The monitor is shared: the last owner that started it owns it.
    void setMonitor(const ClientIdentity& owner, const state::MonitorRecord& monitor);
    void forgetMonitor();
    // The owner of the monitor, if any.
    std::optional<ClientIdentity> monitorOwner() const;
    // The monitor's record, to be updated in place; null when no owner has one.
    state::MonitorRecord* monitorRecord();

    // Every recorded route, to be updated in place (the monitor moves routes to a new uplink).
    std::vector<state::RouteRecord*> routes();

    // Removes the owner and returns what it had recorded.
    std::optional<state::OwnerRecord> release(const ClientIdentity& owner);

    bool ownsAnything() const { return !owners_.empty(); }
    std::vector<ClientIdentity> owners() const;

    // Writes the file (or removes it when nothing is recorded). Called by every change above; the
    // DNS manager calls it right before it writes the resolver configuration.
    void save();
    // At the end of a daemon that owns nothing: no file and no directory are left.
    void removeFile() { file_.removeWithDirectory(); }

private:
    struct Owner;

    Owner& ownerFor(const ClientIdentity& identity);
    void watch(Owner& owner);
    void dropIfEmpty(const ClientIdentity& identity);
    void saveChanges(state::RouteChange::Action action, const ClientIdentity& owner,
                     const std::vector<state::RouteRecord>& routes);
    static int onPidfdReadable(sd_event_source* source, int fd, uint32_t revents, void* userdata);
    static int onGone(sd_event_source* source, void* userdata);

    sd_event* event_;
    StateFile file_;
    DnsSnapshot dnsSnapshot_;
    ExitHandler onExit_;
    std::map<ClientIdentity, std::unique_ptr<Owner>> owners_;
};

} // namespace tavo::daemon
