/*
 * Carries out DNSManager's policy over the one DnsBackend picked at creation. setDNS either puts
 * the tunnel's servers in front of the physical service's list or installs a tunnel entry that
 * overrides the primary resolver, and resetDNS undoes both. Two pieces of bookkeeping link the
 * calls: vpnDNSServers_ (the servers last set) and modifiedDNSKeys_ (the keys the backend
 * rewrote); restorePrependedDNS works from them, and exportState/importState carry them to a later
 * daemon process. The per-device tunnel entries and IPv4 service states are maps that change only
 * after the backend accepted a write.
 */
#include "dns/dns_manager.h"

#include "daemon_log.h"
#include "dns/dns_backend.h"
#include "dns/dns_error.h"
#include "dns/resolv_conf_backend.h"
#include "dns/resolved_backend.h"
#include "dns/server_list.h"

namespace tavo::daemon {
namespace {

void log(const std::string& message) {
    logDefault(LogCategory::Daemon, message);
}

// Drops blank entries, e.g. {"a", "", "b"} gives {"a", "b"}; only the supplemental match domains
// pass through it.
std::vector<std::string> nonEmpty(const std::vector<std::string>& list) {
    std::vector<std::string> result;
    for (const auto& item : list) {
        if (!item.empty())
            result.push_back(item);
    }
    return result;
}

} // namespace

// The event argument is not used here; watching starts only through watchChanges.
std::unique_ptr<DNSManager> DNSManager::create(sd_event*) {
    std::unique_ptr<DnsBackend> backend;
    if (ResolvedBackend::isInUse())
        backend = std::make_unique<ResolvedBackend>();
    else
        backend = std::make_unique<ResolvConfBackend>();
    log("DNS 后端: " + backend->name());
    return std::make_unique<DNSManager>(std::move(backend));
}

DNSManager::DNSManager(std::unique_ptr<DnsBackend> backend) : backend_(std::move(backend)) {}

DNSManager::~DNSManager() = default;

std::string DNSManager::backendName() const {
    return backend_->name();
}

void DNSManager::ensureBackendReachable() {
    backend_->checkReachable();
}

// An unreadable source and one without usable servers both give an empty list, so callers cannot
// tell them apart.
std::vector<std::string> DNSManager::getDefaultDNSServers() {
    auto physical = findDefaultPhysicalDNS();
    return physical ? physical->servers : std::vector<std::string>{};
}

// An unavailable source returns without a log line; a readable one without servers logs the miss;
// a hit logs service, device and servers.
std::optional<PhysicalDNS> DNSManager::findDefaultPhysicalDNS() {
    PhysicalDNSLookup lookup = backend_->readPhysicalDNS();
    if (!lookup.sourceAvailable)
        return std::nullopt;
    if (!lookup.found) {
        log("未找到默认物理服务 DNS");
        return std::nullopt;
    }
    const PhysicalDNS& physical = *lookup.found;
    log("读取默认 DNS: service=" + physical.serviceId + ", device=" + physical.device +
        ", servers=" + server_list::joined(physical.servers));
    return physical;
}

void DNSManager::setDNS(const std::string& device, const std::vector<std::string>& servers,
                        const std::vector<std::string>& searchDomains, bool overridePrimary,
                        const std::vector<std::string>& supplementalMatchDomains) {
    // Throws before any bookkeeping changes, so an unreachable backend leaves the state as it was.
    ensureBackendReachable();
    // Recorded in both modes: restorePrependedDNS later strips exactly these servers, even after
    // an override replaced the prepend.
    vpnDNSServers_ = servers;
    if (!overridePrimary) {
        prependDNS(device, servers);
        log("DNS 已前插到物理接口: servers=" + server_list::joined(servers));
        return;
    }
    // The last field marks the entry as overriding the primary resolver; setIPv6DNS creates its
    // entries with false.
    TunnelDNS entry{servers, searchDomains, nonEmpty(supplementalMatchDomains), true};
    if (!backend_->applyTunnelDNS(device, entry))
        throw DNSError("设置 DNS 失败: " + device);
    // Stored only after the backend accepted it, so tunnelDNS() reports what the system was given.
    tunnelDNS_[device] = entry;
    log("DNS 已配置: device=" + device + ", servers=" + server_list::joined(servers) + ", override=true");
}

void DNSManager::prependDNS(const std::string& device, const std::vector<std::string>& servers) {
    auto physical = findDefaultPhysicalDNS();
    if (!physical) {
        logError(LogCategory::Daemon, "无法获取默认物理服务 DNS，跳过前插");
        return;
    }
    // When the physical list already begins with servers nothing is written, so the change signal
    // our own write raises does not lead to a second write.
    if (server_list::startsWith(physical->servers, servers))
        return;
    const auto merged = server_list::merged(servers, physical->servers);
    // Remembered before the write, so that a daemon dying right after it still knows what to restore.
    const std::string expectedKey = backend_->keyForPrepend(device);
    // An empty key means the backend cannot name it in advance; then the key is recorded only
    // after the write. Either way each key appears once.
    if (!expectedKey.empty() && !server_list::contains(modifiedDNSKeys_, expectedKey))
        modifiedDNSKeys_.push_back(expectedKey);
    for (const auto& key : backend_->writePrepended(device, *physical, servers, merged)) {
        if (!server_list::contains(modifiedDNSKeys_, key))
            modifiedDNSKeys_.push_back(key);
        log("VPN DNS 已前插: key=" + key + ", merged=" + server_list::joined(merged));
    }
}

void DNSManager::restorePrependedDNS() {
    // Not skipped when the VPN server list is empty: an override set since replaced the list, and
    // what was prepended before must still come out.
    if (modifiedDNSKeys_.empty())
        return;
    // Each key is tried on its own and restoreKey never throws, so one key that cannot be restored
    // does not stop the rest. The list stays as it is; resetDNS clears it.
    for (const auto& key : modifiedDNSKeys_) {
        auto remaining = backend_->restoreKey(key, vpnDNSServers_);
        if (remaining)
            log("DNS 已恢复: key=" + key + ", servers=" + server_list::joined(*remaining));
    }
}

void DNSManager::resetDNS(const std::string& device) {
    ensureBackendReachable();
    // The order matters: restorePrependedDNS needs vpnDNSServers_ and modifiedDNSKeys_, so both
    // are cleared only after it ran.
    backend_->removeTunnelDNS(device);
    tunnelDNS_.erase(device);
    restorePrependedDNS();
    vpnDNSServers_.clear();
    modifiedDNSKeys_.clear();
    log("DNS 已重置: device=" + device);
}

void DNSManager::setIPv6DNS(const std::string& device, const std::vector<std::string>& servers,
                            const std::vector<std::string>& searchDomains) {
    ensureBackendReachable();
    // A later call merges into the existing entry instead of replacing it, keeping its
    // overridePrimary flag and supplemental match domains.
    auto existing = tunnelDNS_.find(device);
    if (existing == tunnelDNS_.end()) {
        // A new entry here is not primary; the resolv.conf backend accepts such an entry without
        // writing.
        TunnelDNS entry{servers, searchDomains, {}, false};
        if (!backend_->applyTunnelDNS(device, entry))
            throw DNSError("设置 IPv6 DNS 失败: " + device);
        tunnelDNS_[device] = entry;
    } else {
        // Changes a copy, so a refused write leaves the stored entry untouched.
        TunnelDNS entry = existing->second;
        server_list::appendMissing(entry.servers, servers);
        server_list::appendMissing(entry.searchDomains, searchDomains);
        if (!backend_->applyTunnelDNS(device, entry))
            throw DNSError("合并 IPv6 DNS 失败: " + device);
        existing->second = entry;
    }
    // Logs only the servers of this call, not the merged list.
    log("IPv6 DNS 已配置: device=" + device + ", servers=" + server_list::joined(servers));
}

std::optional<TunnelDNS> DNSManager::tunnelDNS(const std::string& device) const {
    auto entry = tunnelDNS_.find(device);
    if (entry == tunnelDNS_.end())
        return std::nullopt;
    return entry->second;
}

void DNSManager::setIPv4ServiceState(const std::string& device, const std::string& address,
                                     const std::optional<std::string>& router) {
    // The routes already make the tunnel primary on Linux; the state is kept for the record.
    const std::string effectiveRouter = router.value_or(address);
    ipv4ServiceStates_[device] = IPv4ServiceState{address, effectiveRouter};
    log("IPv4 服务状态已配置: device=" + device + ", addr=" + address + ", router=" + effectiveRouter);
}

void DNSManager::resetIPv4ServiceState(const std::string& device) {
    ipv4ServiceStates_.erase(device);
    log("IPv4 服务状态已重置: device=" + device);
}

std::optional<IPv4ServiceState> DNSManager::ipv4ServiceState(const std::string& device) const {
    auto state = ipv4ServiceStates_.find(device);
    if (state == ipv4ServiceStates_.end())
        return std::nullopt;
    return state->second;
}

state::DnsRecord DNSManager::exportState() const {
    state::DnsRecord record;
    for (const auto& server : vpnDNSServers_)
        record.add_vpn_dns_servers(server);
    for (const auto& key : modifiedDNSKeys_)
        record.add_modified_dns_keys(key);
    record.set_backend_state(backend_->exportState());
    return record;
}

// Replaces the lists rather than merging them; tunnel entries and IPv4 service states are not in
// the record and stay as they are.
void DNSManager::importState(const state::DnsRecord& saved) {
    vpnDNSServers_.assign(saved.vpn_dns_servers().begin(), saved.vpn_dns_servers().end());
    modifiedDNSKeys_.assign(saved.modified_dns_keys().begin(), saved.modified_dns_keys().end());
    backend_->importState(saved.backend_state());
}

// The hook is held by the backend, so it fires on the backend's writes, not on changes to the
// manager's bookkeeping.
void DNSManager::setBeforeChange(std::function<void()> hook) {
    backend_->setBeforeWrite(std::move(hook));
}

std::unique_ptr<DnsChangeWatch> DNSManager::watchChanges(sd_event* event,
                                                         std::function<void(const std::string&)> handler) {
    return backend_->watchChanges(event, std::move(handler));
}

} // namespace tavo::daemon
