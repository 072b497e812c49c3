#include "dns/resolv_conf_backend.h"

#include "daemon_log.h"
#include "daemon_state.pb.h"
#include "dns/physical_links.h"
#include "dns/resolv_conf_file.h"
#include "linux/unique_fd.h"

#include <sys/inotify.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace tavo::daemon {
namespace {

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Watches the file itself (writes in place, also through a bind mount) and its directory (the file
// replaced by rename, as resolver tools and our own atomic writes do).
class InotifyWatch : public DnsChangeWatch {
public:
    InotifyWatch(std::string path, std::function<void(const std::string&)> handler)
        : path_(std::move(path)), handler_(std::move(handler)) {}

    ~InotifyWatch() override { sd_event_source_disable_unref(source_); }

    bool start(sd_event* event) {
        fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!fd_)
            return false;
        ::inotify_add_watch(fd_.get(), directoryOf(path_).c_str(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ONLYDIR);
        watchFile();
        return sd_event_add_io(event, &source_, fd_.get(), EPOLLIN, &InotifyWatch::onReadable, this) >= 0;
    }

private:
    void watchFile() {
        // A replaced file is a new inode: adding the watch again follows it.
        ::inotify_add_watch(fd_.get(), path_.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB);
    }

    static int onReadable(sd_event_source*, int, uint32_t, void* userdata) {
        static_cast<InotifyWatch*>(userdata)->drain();
        return 0;
    }

    void drain() {
        const std::string name = baseNameOf(path_);
        bool changed = false;
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (;;) {
            ssize_t length = ::read(fd_.get(), buffer.data(), buffer.size());
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                const bool fromDirectory = event->len > 0;
                if (!fromDirectory || name == event->name)
                    changed = changed || (event->mask & IN_IGNORED) == 0;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!changed)
            return;
        watchFile();
        handler_("State:/Network/Service/" + path_ + "/DNS");
    }

    std::string path_;
    std::function<void(const std::string&)> handler_;
    UniqueFd fd_;
    sd_event_source* source_ = nullptr;
};

} // namespace

ResolvConfBackend::ResolvConfBackend(std::string path) : path_(std::move(path)) {}

bool ResolvConfBackend::overrideInEffect(const std::optional<std::string>& content) const {
    return override_ && content && *content == override_->written;
}

PhysicalDNSLookup ResolvConfBackend::readPhysicalDNS() {
    auto content = ResolvConfFile::read(path_);
    if (!content)
        return {};
    // While our override is in the file, the physical servers are those of the kept original.
    const std::string& physicalText = overrideInEffect(content) ? override_->original : *content;
    auto servers = ResolvConfFile::nameservers(physicalText);
    if (servers.empty())
        return {true, std::nullopt};
    auto links = PhysicalLinks::withDefaultRoute();
    std::string device = links.empty() ? "-" : links.front().name;
    return {true, PhysicalDNS{path_, std::move(device), std::move(servers)}};
}

std::vector<std::string> ResolvConfBackend::writePrepended(const std::string&, const PhysicalDNS&,
                                                           const std::vector<std::string>&,
                                                           const std::vector<std::string>& merged) {
    auto content = ResolvConfFile::read(path_);
    if (!content)
        return {};
    beforeWrite();
    if (!ResolvConfFile::write(path_, ResolvConfFile::withNameservers(*content, merged)))
        logError(LogCategory::Daemon, "写入 " + path_ + " 失败（非致命）: " + std::strerror(errno));
    return {path_};
}

std::optional<std::vector<std::string>> ResolvConfBackend::restoreKey(const std::string& key,
                                                                      const std::vector<std::string>& vpnServers) {
    if (key != path_)
        return std::nullopt;
    auto content = ResolvConfFile::read(path_);
    if (!content)
        return std::nullopt;
    std::vector<std::string> remaining;
    for (const auto& server : ResolvConfFile::nameservers(*content)) {
        bool isVpn = false;
        for (const auto& vpn : vpnServers)
            isVpn = isVpn || vpn == server;
        if (!isVpn)
            remaining.push_back(server);
    }
    if (remaining.empty())
        return std::nullopt;
    if (!ResolvConfFile::write(path_, ResolvConfFile::withNameservers(*content, remaining)))
        logError(LogCategory::Daemon, "写入 " + path_ + " 失败（非致命）: " + std::strerror(errno));
    return remaining;
}

bool ResolvConfBackend::applyTunnelDNS(const std::string& device, const TunnelDNS& entry) {
    // An entry that does not claim to be primary leaves the system resolver alone: resolv.conf
    // has one resolver list and no per-interface scopes.
    if (!entry.overridePrimary)
        return true;
    auto content = ResolvConfFile::read(path_);
    std::string original = overrideInEffect(content) ? override_->original : content.value_or("");
    std::string written = ResolvConfFile::withSearchDomains(ResolvConfFile::withNameservers(original, entry.servers),
                                                            entry.searchDomains);
    // Kept (and saved) before the write: a daemon that dies right after it can still put the
    // original back.
    const std::optional<Override> previous = override_;
    override_ = Override{device, std::move(original), std::move(written)};
    beforeWrite();
    if (!ResolvConfFile::write(path_, override_->written)) {
        override_ = previous;
        return false;
    }
    return true;
}

std::string ResolvConfBackend::exportState() const {
    if (!override_)
        return {};
    state::ResolvConfOverride saved;
    saved.set_device(override_->device);
    saved.set_original(override_->original);
    saved.set_written(override_->written);
    return saved.SerializeAsString();
}

void ResolvConfBackend::importState(const std::string& saved) {
    state::ResolvConfOverride restored;
    if (saved.empty() || !restored.ParseFromString(saved))
        return;
    override_ = Override{restored.device(), restored.original(), restored.written()};
}

void ResolvConfBackend::removeTunnelDNS(const std::string& device) {
    if (!override_ || override_->device != device)
        return;
    // Someone else rewrote the file since (a DHCP client after a network change): theirs is newer.
    if (overrideInEffect(ResolvConfFile::read(path_)))
        ResolvConfFile::write(path_, override_->original);
    override_.reset();
}

std::unique_ptr<DnsChangeWatch> ResolvConfBackend::watchChanges(sd_event* event,
                                                                std::function<void(const std::string&)> handler) {
    auto watch = std::make_unique<InotifyWatch>(path_, std::move(handler));
    if (!watch->start(event))
        return nullptr;
    return watch;
}

} // namespace tavo::daemon
