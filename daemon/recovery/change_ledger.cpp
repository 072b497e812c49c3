/*
 * Keeps per-client records of system changes in a map from ClientIdentity to Owner, each holding
 * its protobuf record, a pidfd and an sd-event source. ownerFor creates an owner on its first
 * change and starts watching its process; when the pidfd turns readable, or on the next loop pass
 * if no pidfd can be watched, onGone disables the source and calls the exit handler. Route changes
 * are appended to the state file as RouteChange entries, while other changes and failed appends
 * rewrite the whole DaemonState through save, which also takes the current DNS record from the
 * snapshot callback. Owners whose records become empty are dropped, and with nothing left save
 * removes the file.
 */
#include "recovery/change_ledger.h"

#include "daemon_log.h"
#include "recovery/route_record.h"

#include <sys/epoll.h>
#include <systemd/sd-event.h>

#include <algorithm>

namespace tavo::daemon {

// ledger is the way back from the static event callbacks, which receive only the Owner as
// userdata; source belongs to the Owner.
struct ChangeLedger::Owner {
    ChangeLedger* ledger = nullptr;
    ClientIdentity identity;
    state::OwnerRecord record;
    UniqueFd pidfd;
    sd_event_source* source = nullptr;

    // Disabling and releasing the source here means erasing an owner from owners_ also stops
    // callbacks that would otherwise get a destroyed Owner as userdata.
    ~Owner() { sd_event_source_disable_unref(source); }

    bool empty() const { return isEmpty(record); }
};

namespace {

// Empty only when servers, modified keys and backend state are all empty; save uses this to decide
// whether the file can go.
bool isEmpty(const state::DnsRecord& dns) {
    return dns.vpn_dns_servers().empty() && dns.modified_dns_keys().empty() && dns.backend_state().empty();
}

} // namespace

ChangeLedger::ChangeLedger(sd_event* event, StateFile file, DnsSnapshot dnsSnapshot, ExitHandler onExit)
    : event_(event), file_(std::move(file)), dnsSnapshot_(std::move(dnsSnapshot)), onExit_(std::move(onExit)) {}

ChangeLedger::~ChangeLedger() = default;

// Returns the existing owner or creates one; the unique_ptr keeps each Owner at a fixed address
// across map inserts, which the event source's userdata depends on.
ChangeLedger::Owner& ChangeLedger::ownerFor(const ClientIdentity& identity) {
    auto found = owners_.find(identity);
    if (found != owners_.end())
        return *found->second;
    auto owner = std::make_unique<Owner>();
    owner->ledger = this;
    owner->identity = identity;
    owner->record.set_pid(identity.pid);
    owner->record.set_start_time(identity.startTime);
    Owner& result = *owner;
    owners_.emplace(identity, std::move(owner));
    // Watching only after the insert makes the userdata point at the Owner the map keeps.
    watch(result);
    return result;
}

void ChangeLedger::watch(Owner& owner) {
    owner.pidfd = owner.identity.openPidfd();
    if (owner.pidfd &&
        sd_event_add_io(event_, &owner.source, owner.pidfd.get(), EPOLLIN, &ChangeLedger::onPidfdReadable, &owner) >= 0)
        return;
    // The process is already gone: its changes are undone as soon as this request is answered.
    owner.source = nullptr;
    // A defer source fires on a later loop iteration, after the current request is handled, and
    // keeps firing until onGone turns it off.
    sd_event_add_defer(event_, &owner.source, &ChangeLedger::onGone, &owner);
}

// A pidfd becomes readable when its process exits, which is the same notice as onGone.
int ChangeLedger::onPidfdReadable(sd_event_source*, int, uint32_t, void* userdata) {
    return onGone(nullptr, userdata);
}

int ChangeLedger::onGone(sd_event_source*, void* userdata) {
    auto* owner = static_cast<Owner*>(userdata);
    // One notice per owner: the handler releases it, which ends this source.
    sd_event_source_set_enabled(owner->source, SD_EVENT_OFF);
    // The identity is copied first because the handler may release this owner, destroying the
    // Owner and the identity it holds.
    const ClientIdentity identity = owner->identity;
    owner->ledger->onExit_(identity);
    return 0;
}

bool ChangeLedger::adopt(const state::OwnerRecord& record) {
    const ClientIdentity identity{record.pid(), record.start_time()};
    // The probe's descriptor is closed at once; ownerFor opens the one that is kept.
    if (!identity.openPidfd())
        return false;
    Owner& owner = ownerFor(identity);
    // The saved record replaces the fresh one ownerFor made, with all its routes, devices and
    // monitor.
    owner.record = record;
    return true;
}

void ChangeLedger::addRoute(const ClientIdentity& owner, const state::RouteRecord& route) {
    addRoutes(owner, {route});
}

void ChangeLedger::addRoutes(const ClientIdentity& owner, const std::vector<state::RouteRecord>& routes) {
    // Returning before ownerFor means no empty owner is created or watched.
    if (routes.empty())
        return;
    state::OwnerRecord& record = ownerFor(owner).record;
    for (const state::RouteRecord& route : routes)
        *record.add_routes() = route;
    // The record changes in memory first, then the same routes are written as one append.
    saveChanges(state::RouteChange::ADD, owner, routes);
}

// Returns the first match in map order, a pointer into that owner's record that is valid only
// until the ledger next changes.
const state::RouteRecord* ChangeLedger::findRoute(const state::RouteRecord& route) const {
    for (const auto& [identity, owner] : owners_) {
        for (const state::RouteRecord& kept : owner->record.routes()) {
            if (sameRoute(kept, route))
                return &kept;
        }
    }
    return nullptr;
}

void ChangeLedger::forgetRoute(const state::RouteRecord& route) {
    forgetRoutes({route});
}

void ChangeLedger::forgetRoutes(const std::vector<state::RouteRecord>& routes) {
    if (routes.empty())
        return;
    // Identities are collected first because dropIfEmpty erases from owners_, which would break
    // the loop over it.
    std::vector<ClientIdentity> touched;
    for (auto& [identity, owner] : owners_) {
        if (tavo::daemon::forgetRoutes(owner->record, routes))
            touched.push_back(identity);
    }
    for (const auto& identity : touched)
        dropIfEmpty(identity);
    // FORGET carries a default identity, as it applies to every owner.
    saveChanges(state::RouteChange::FORGET, {}, routes);
}

void ChangeLedger::withdrawRoute(const ClientIdentity& identity, const state::RouteRecord& route) {
    withdrawRoutes(identity, {route});
}

void ChangeLedger::withdrawRoutes(const ClientIdentity& identity, const std::vector<state::RouteRecord>& routes) {
    auto found = owners_.find(identity);
    // An unknown owner or an empty list changes and writes nothing.
    if (found == owners_.end() || routes.empty())
        return;
    for (const state::RouteRecord& route : routes)
        tavo::daemon::withdrawRoute(found->second->record, route);
    dropIfEmpty(identity);
    saveChanges(state::RouteChange::WITHDRAW, identity, routes);
}

void ChangeLedger::addDnsDevice(const ClientIdentity& owner, const std::string& device) {
    auto& record = ownerFor(owner).record;
    // A device already recorded is not added twice, but the file is still written.
    if (std::find(record.dns_devices().begin(), record.dns_devices().end(), device) == record.dns_devices().end())
        record.add_dns_devices(device);
    save();
}

void ChangeLedger::forgetDnsDevice(const std::string& device) {
    std::vector<ClientIdentity> touched;
    for (auto& [identity, owner] : owners_) {
        auto* devices = owner->record.mutable_dns_devices();
        // Owners whose list lacks the device are skipped and not checked for emptiness.
        const auto end = std::remove(devices->begin(), devices->end(), device);
        if (end == devices->end())
            continue;
        devices->erase(end, devices->end());
        touched.push_back(identity);
    }
    for (const auto& identity : touched)
        dropIfEmpty(identity);
    save();
}

void ChangeLedger::setMonitor(const ClientIdentity& owner, const state::MonitorRecord& monitor) {
    // Clearing every owner's monitor first keeps at most one owner holding it.
    for (auto& [identity, other] : owners_)
        other->record.clear_monitor();
    *ownerFor(owner).record.mutable_monitor() = monitor;
    // The previous holder may now be empty; the new holder is not, as it has the monitor.
    std::vector<ClientIdentity> all = owners();
    for (const auto& identity : all)
        dropIfEmpty(identity);
    save();
}

void ChangeLedger::forgetMonitor() {
    for (auto& [identity, owner] : owners_)
        owner->record.clear_monitor();
    std::vector<ClientIdentity> all = owners();
    for (const auto& identity : all)
        dropIfEmpty(identity);
    save();
}

// setMonitor keeps at most one holder, so the first found is the only one.
std::optional<ClientIdentity> ChangeLedger::monitorOwner() const {
    for (const auto& [identity, owner] : owners_) {
        if (owner->record.has_monitor())
            return identity;
    }
    return std::nullopt;
}

state::MonitorRecord* ChangeLedger::monitorRecord() {
    for (auto& [identity, owner] : owners_) {
        if (owner->record.has_monitor())
            return owner->record.mutable_monitor();
    }
    return nullptr;
}

// The pointers point into owners' records and are valid only until an owner is dropped or its
// routes change.
std::vector<state::RouteRecord*> ChangeLedger::routes() {
    std::vector<state::RouteRecord*> result;
    for (auto& [identity, owner] : owners_) {
        for (auto& route : *owner->record.mutable_routes())
            result.push_back(&route);
    }
    return result;
}

// The record is moved out before the erase; the Owner's destructor then ends its event source. The
// file is not written here.
std::optional<state::OwnerRecord> ChangeLedger::release(const ClientIdentity& identity) {
    auto found = owners_.find(identity);
    if (found == owners_.end())
        return std::nullopt;
    state::OwnerRecord record = std::move(found->second->record);
    owners_.erase(found);
    return record;
}

std::vector<ClientIdentity> ChangeLedger::owners() const {
    std::vector<ClientIdentity> result;
    for (const auto& [identity, owner] : owners_)
        result.push_back(identity);
    return result;
}

void ChangeLedger::dropIfEmpty(const ClientIdentity& identity) {
    auto found = owners_.find(identity);
    // Erasing destroys the Owner, closing its pidfd and its event source.
    if (found != owners_.end() && found->second->empty())
        owners_.erase(found);
}

// One append of the changes instead of a whole write: the cost of recording a route stays the same
// however many are recorded. The file still covers everything, as the next read replays the changes.
void ChangeLedger::saveChanges(state::RouteChange::Action action, const ClientIdentity& owner,
                               const std::vector<state::RouteRecord>& routes) {
    // With no owner left an append would only replay into nothing; save removes the file or writes
    // the DNS part alone.
    if (owners_.empty()) {
        save(); // nothing of any owner left: the file may go
        return;
    }
    std::vector<state::RouteChange> changes(routes.size());
    for (size_t i = 0; i < routes.size(); ++i) {
        changes[i].set_action(action);
        // For FORGET the owner is default-constructed, so these fields hold its defaults.
        changes[i].set_pid(owner.pid);
        changes[i].set_start_time(owner.startTime);
        *changes[i].mutable_route() = routes[i];
    }
    // A failed append falls back to writing the whole state.
    if (!file_.append(changes))
        save();
}

void ChangeLedger::save() {
    state::DaemonState snapshot;
    for (const auto& [identity, owner] : owners_)
        *snapshot.add_owners() = owner->record;
    *snapshot.mutable_dns() = dnsSnapshot_();
    // The file goes only when no owner remains and the DNS record is empty too.
    if (snapshot.owners().empty() && isEmpty(snapshot.dns())) {
        file_.remove();
        return;
    }
    file_.save(snapshot);
}

} // namespace tavo::daemon
