/*
 * Drives systemd-resolved's Manager object on the system bus: it gives a tunnel link its servers,
 * domains and default-route flag, reads the servers back per link, and watches for property
 * changes. Each public operation opens a short-lived Bus, turns the device name into a link index
 * and issues calls through callManager, which builds the message and retries while resolved does
 * not know the link yet. prependedLinks_ is the state shared between calls: writePrepended adds a
 * device, restoreKey removes it, readPhysicalDNS puts those links' servers first and
 * applyTunnelDNS keeps their default route on. Only the change watch keeps a bus open, attached to
 * the caller's event loop.
 */
#include "dns/resolved_backend.h"

#include "daemon_log.h"
#include "dns/dns_error.h"
#include "dns/physical_links.h"
#include "dns/resolv_conf_file.h"
#include "dns/server_list.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

namespace tavo::daemon {
namespace {

constexpr const char* kService = "org.freedesktop.resolve1";
constexpr const char* kManagerPath = "/org/freedesktop/resolve1";
constexpr const char* kManagerInterface = "org.freedesktop.resolve1.Manager";
// Five seconds, used both as the bus default and for every explicit call.
constexpr uint64_t kCallTimeoutUsec = 5'000'000;

struct BusDeleter {
    // Flushes any queued outgoing messages before the connection is closed and released.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

class BusError {
public:
    ~BusError() { sd_bus_error_free(&error_); }
    sd_bus_error* get() { return &error_; }
    // sd-bus returns negative errno values, hence strerror(-result) when the reply carried no
    // error message.
    std::string text(int result) const {
        if (error_.message != nullptr)
            return error_.message;
        return std::strerror(-result);
    }

private:
    sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

Bus openBus() {
    // On failure the caller gets an empty Bus and must check it before use.
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0)
        return nullptr;
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
    return Bus(bus);
}

void logBusFailure(const std::string& call, const std::string& device, const std::string& text) {
    logError(LogCategory::Daemon, "systemd-resolved " + call + " 失败（非致命）: " + device + ": " + text);
}

// Calls a Manager method whose arguments append fills in; false (logged) when it fails.
// resolved learns about new links from its own netlink socket, so a tunnel created a moment ago
// may not be known to it yet: such a call is retried for up to about a second.
template <typename Append>
bool callManager(sd_bus* bus, const char* method, const std::string& device, Append append) {
    constexpr int kAttempts = 20;
    // A sent message is sealed, so each attempt builds and fills a new one; 20 attempts with 50 ms
    // pauses wait about 950 ms in all.
    for (int attempt = 1;; ++attempt) {
        sd_bus_message* raw = nullptr;
        int result = sd_bus_message_new_method_call(bus, &raw, kService, kManagerPath, kManagerInterface, method);
        Message message(raw);
        if (result >= 0)
            result = append(message.get());
        BusError error;
        if (result >= 0)
            result = sd_bus_call(bus, message.get(), kCallTimeoutUsec, error.get(), nullptr);
        if (result >= 0)
            return true;
        // Only an unknown-link error is retried, and not on the last attempt; any other error is
        // logged and returns at once.
        if (attempt < kAttempts && sd_bus_error_has_name(error.get(), "org.freedesktop.resolve1.NoSuchLink")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        logBusFailure(method, device, error.text(result));
        return false;
    }
}

int appendServers(sd_bus_message* message, const std::vector<std::string>& servers) {
    // Each entry is (address family, raw address bytes): 4 bytes for IPv4, 16 for IPv6.
    int result = sd_bus_message_open_container(message, 'a', "(iay)");
    for (const auto& server : servers) {
        if (result < 0)
            return result;
        unsigned char bytes[16] = {};
        int family = AF_INET;
        size_t size = 4;
        if (inet_pton(AF_INET, server.c_str(), bytes) != 1) {
            // A text that parses as neither family is skipped, so the array may end up shorter
            // than servers or empty.
            if (inet_pton(AF_INET6, server.c_str(), bytes) != 1)
                continue;
            family = AF_INET6;
            size = 16;
        }
        result = sd_bus_message_open_container(message, 'r', "iay");
        if (result >= 0)
            result = sd_bus_message_append(message, "i", family);
        if (result >= 0)
            result = sd_bus_message_append_array(message, 'y', bytes, size);
        if (result >= 0)
            result = sd_bus_message_close_container(message);
    }
    // The outer array is closed only when every step before succeeded; otherwise the first error
    // is returned.
    return result < 0 ? result : sd_bus_message_close_container(message);
}

bool setLinkDNS(sd_bus* bus, int index, const std::string& device, const std::vector<std::string>& servers) {
    return callManager(bus, "SetLinkDNS", device, [&](sd_bus_message* message) {
        int result = sd_bus_message_append(message, "i", index);
        return result < 0 ? result : appendServers(message, servers);
    });
}

// routing = true makes a routing-only domain ("~name"): it steers names to the link, no search.
bool setLinkDomains(sd_bus* bus, int index, const std::string& device,
                    const std::vector<std::pair<std::string, bool>>& domains) {
    return callManager(bus, "SetLinkDomains", device, [&](sd_bus_message* message) {
        int result = sd_bus_message_append(message, "i", index);
        if (result >= 0)
            result = sd_bus_message_open_container(message, 'a', "(sb)");
        for (const auto& [domain, routing] : domains) {
            if (result >= 0)
                result = sd_bus_message_append(message, "(sb)", domain.c_str(), static_cast<int>(routing));
        }
        return result < 0 ? result : sd_bus_message_close_container(message);
    });
}

bool setLinkDefaultRoute(sd_bus* bus, int index, const std::string& device, bool enabled) {
    return callManager(bus, "SetLinkDefaultRoute", device, [&](sd_bus_message* message) {
        // Clearing the flag keeps the link's servers but stops names outside its domains from
        // going to it.
        return sd_bus_message_append(message, "ib", index, static_cast<int>(enabled));
    });
}

bool revertLink(sd_bus* bus, int index, const std::string& device) {
    // Drops the link settings made through the calls above, returning the link to what resolved
    // itself chose.
    return callManager(bus, "RevertLink", device,
                       [&](sd_bus_message* message) { return sd_bus_message_append(message, "i", index); });
}

std::string addressText(int family, const void* bytes, size_t size) {
    // The length check keeps inet_ntop from reading past bytes; any other family makes inet_ntop
    // fail and gives "".
    if ((family == AF_INET && size != 4) || (family == AF_INET6 && size != 16))
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(family, bytes, text, sizeof(text)) == nullptr)
        return {};
    return text;
}

// Servers by link index (0 = the global servers), from the Manager's DNS property.
std::optional<std::map<int, std::vector<std::string>>> readServersByLink(sd_bus* bus) {
    BusError error;
    sd_bus_message* raw = nullptr;
    if (sd_bus_get_property(bus, kService, kManagerPath, kManagerInterface, "DNS", error.get(), &raw, "a(iiay)") < 0)
        return std::nullopt;
    Message reply(raw);
    std::map<int, std::vector<std::string>> servers;
    if (sd_bus_message_enter_container(reply.get(), 'a', "(iiay)") < 0)
        return std::nullopt;
    // Entries are (link index, family, address bytes); a malformed entry fails the whole read, an
    // unreadable address only drops itself.
    while (sd_bus_message_enter_container(reply.get(), 'r', "iiay") > 0) {
        int index = 0;
        int family = 0;
        const void* bytes = nullptr;
        size_t size = 0;
        if (sd_bus_message_read(reply.get(), "ii", &index, &family) < 0 ||
            sd_bus_message_read_array(reply.get(), 'y', &bytes, &size) < 0 ||
            sd_bus_message_exit_container(reply.get()) < 0)
            return std::nullopt;
        std::string text = addressText(family, bytes, size);
        if (!text.empty())
            servers[index].push_back(text);
    }
    return servers;
}

int linkIndex(const std::string& device) {
    // 0 when no interface has this name, which callers treat as an unknown device.
    return static_cast<int>(if_nametoindex(device.c_str()));
}

class BusSignalWatch : public DnsChangeWatch {
public:
    explicit BusSignalWatch(std::function<void(const std::string&)> handler) : handler_(std::move(handler)) {}

    // The match slot is released before the bus leaves the event loop; the Bus member then closes
    // the connection.
    ~BusSignalWatch() override {
        sd_bus_slot_unref(slot_);
        if (bus_) {
            sd_bus_detach_event(bus_.get());
        }
    }

    bool start(sd_event* event) {
        bus_ = openBus();
        // Each step runs only when the one before succeeded; the match covers PropertiesChanged
        // from every object of the service.
        return bus_ && sd_bus_attach_event(bus_.get(), event, SD_EVENT_PRIORITY_NORMAL) >= 0 &&
               sd_bus_match_signal(bus_.get(), &slot_, kService, nullptr, "org.freedesktop.DBus.Properties",
                                   "PropertiesChanged", &BusSignalWatch::onSignal, this) >= 0;
    }

private:
    static int onSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* path = sd_bus_message_get_path(message);
        // A signal without a path is reported as the Manager's; the handler always gets the object
        // path with "/DNS" appended.
        static_cast<BusSignalWatch*>(userdata)->handler_(std::string(path ? path : kManagerPath) + "/DNS");
        return 0;
    }

    std::function<void(const std::string&)> handler_;
    Bus bus_;
    sd_bus_slot* slot_ = nullptr;
};

} // namespace

bool ResolvedBackend::isInUse(const std::string& resolvConfPath) {
    char target[PATH_MAX] = {};
    // Two local checks come first: resolv.conf links into resolved's runtime directory, or it
    // names the stub address 127.0.0.53.
    const bool linksToResolved =
        realpath(resolvConfPath.c_str(), target) != nullptr && std::string(target).starts_with("/run/systemd/resolve/");
    const auto content = ResolvConfFile::read(resolvConfPath);
    const bool namesStub = content && server_list::contains(ResolvConfFile::nameservers(*content), "127.0.0.53");
    if (!linksToResolved && !namesStub)
        return false;
    Bus bus = openBus();
    if (!bus)
        return false;
    BusError error;
    // A Ping on the Peer interface confirms resolved actually answers before it is chosen.
    return sd_bus_call_method(bus.get(), kService, kManagerPath, "org.freedesktop.DBus.Peer", "Ping", error.get(),
                              nullptr, "") >= 0;
}

void ResolvedBackend::checkReachable() {
    if (!openBus())
        throw DNSError("创建 SCDynamicStore 失败");
}

PhysicalDNSLookup ResolvedBackend::readPhysicalDNS() {
    Bus bus = openBus();
    if (!bus)
        return {};
    auto byLink = readServersByLink(bus.get());
    if (!byLink)
        return {};
    std::vector<std::string> prepended;
    for (const auto& device : prependedLinks_) {
        auto entry = byLink->find(linkIndex(device));
        if (entry != byLink->end())
            server_list::appendMissing(prepended, entry->second);
    }
    const auto links = PhysicalLinks::withDefaultRoute();
    for (const auto& link : links) {
        auto entry = byLink->find(link.index);
        if (entry == byLink->end() || entry->second.empty())
            continue;
        return {true,
                PhysicalDNS{std::to_string(link.index), link.name, server_list::merged(prepended, entry->second)}};
    }
    // No link brings its own servers: names outside the tunnel go to the global ones.
    auto global = byLink->find(0);
    // The global servers count only when some default-route link exists, whose name is reported
    // with them.
    if (global != byLink->end() && !global->second.empty() && !links.empty())
        return {true, PhysicalDNS{"global", links.front().name, server_list::merged(prepended, global->second)}};
    return {true, std::nullopt};
}

std::vector<std::string> ResolvedBackend::writePrepended(const std::string& device, const PhysicalDNS&,
                                                         const std::vector<std::string>& servers,
                                                         const std::vector<std::string>&) {
    const int index = linkIndex(device);
    Bus bus = openBus();
    // The arguments physical and merged are unused: only the tunnel link gets servers, and
    // resolved merges them with the physical link's.
    if (index == 0 || !bus)
        return {};
    if (!setLinkDNS(bus.get(), index, device, servers) || !setLinkDefaultRoute(bus.get(), index, device, true))
        return {};
    // Recorded only after both calls succeed; the returned key is what restoreKey later takes.
    prependedLinks_.insert(device);
    return {prependKey(device)};
}

std::optional<std::vector<std::string>> ResolvedBackend::restoreKey(const std::string& key,
                                                                    const std::vector<std::string>& vpnServers) {
    const std::string prefix = prependKey("");
    if (!key.starts_with(prefix))
        return std::nullopt;
    const std::string device = key.substr(prefix.size());
    // Forgotten before any check, so even a failed restore no longer marks the link as prepended.
    prependedLinks_.erase(device);
    const int index = linkIndex(device);
    Bus bus = openBus();
    if (index == 0 || !bus)
        return std::nullopt;
    auto byLink = readServersByLink(bus.get());
    if (!byLink)
        return std::nullopt;
    const auto remaining = server_list::without((*byLink)[index], vpnServers);
    if (remaining.empty()) {
        // Nothing of the link's own is left: it stops taking part in resolving altogether.
        revertLink(bus.get(), index, device);
        return std::nullopt;
    }
    // A failed setLinkDNS is not checked here; the computed list is returned regardless.
    setLinkDNS(bus.get(), index, device, remaining);
    return remaining;
}

bool ResolvedBackend::applyTunnelDNS(const std::string& device, const TunnelDNS& entry) {
    const int index = linkIndex(device);
    Bus bus = openBus();
    if (index == 0 || !bus)
        return false;
    std::vector<std::pair<std::string, bool>> domains;
    for (const auto& domain : entry.searchDomains)
        domains.emplace_back(domain, false);
    for (const auto& domain : entry.matchDomains)
        domains.emplace_back(domain, true);
    // "." as a routing domain is "~.", which sends every name to this link.
    if (entry.overridePrimary)
        domains.emplace_back(".", true);
    // A prepended link keeps its default route even without override, so its servers still take
    // part in general lookups.
    const bool defaultRoute = entry.overridePrimary || prependedLinks_.contains(device);
    // Servers, domains and the default route are set in this order; the first failure stops the
    // rest and returns false.
    return setLinkDNS(bus.get(), index, device, entry.servers) && setLinkDomains(bus.get(), index, device, domains) &&
           setLinkDefaultRoute(bus.get(), index, device, defaultRoute);
}

void ResolvedBackend::removeTunnelDNS(const std::string& device) {
    const int index = linkIndex(device);
    Bus bus = openBus();
    if (index == 0 || !bus)
        return;
    // prependedLinks_ is left as it is; only restoreKey removes a device from it.
    revertLink(bus.get(), index, device);
}

std::unique_ptr<DnsChangeWatch> ResolvedBackend::watchChanges(sd_event* event,
                                                              std::function<void(const std::string&)> handler) {
    auto watch = std::make_unique<BusSignalWatch>(std::move(handler));
    // A failed start returns nullptr, and destroying the watch undoes whatever start had done.
    if (!watch->start(event))
        return nullptr;
    return watch;
}

} // namespace tavo::daemon
