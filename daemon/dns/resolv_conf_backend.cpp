#include "dns/resolv_conf_backend.h"

#include "daemon_log.h"
#include "daemon_state.pb.h"
#include "dns/physical_links.h"
#include "dns/resolv_conf_file.h"
#include "linux/unique_fd.h"

#include <sys/inotify.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <algorithm>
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

// Watches the file itself (writes in place, also through a bind mount) and its directory for its
// entries only (the file replaced by rename, as resolver tools and our own atomic writes do, deleted
// or created anew; a created file's writes then come through its own watch). No event about the
// directory's files themselves: asking for one makes the kernel mark every cached name in the
// directory, milliseconds in /etc, on every start of the watch.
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
                            IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ONLYDIR);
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

bool ResolvConfBackend::ours(const std::optional<std::string>& content) const {
    return writes_ && content && *content == writes_->written;
}

void ResolvConfBackend::startFrom(const std::string& content) {
    writes_ = Writes{content, content};
    // What we prepended was in the text that is gone.
    prepended_.reset();
}

std::string ResolvConfBackend::composed(bool withOverride) const {
    std::string text = writes_ ? writes_->original : std::string();
    if (prepended_)
        text = ResolvConfFile::withNameservers(text, *prepended_);
    if (override_ && withOverride)
        text = ResolvConfFile::withSearchDomains(ResolvConfFile::withNameservers(text, override_->entry.servers),
                                                 override_->entry.searchDomains);
    return text;
}

std::vector<std::string> ResolvConfBackend::writeComposed() {
    const bool nothingLeft = !override_ && !prepended_;
    const std::string text = composed();
    // Saved before the write: a daemon that dies right after it still knows the original.
    writes_->written = text;
    beforeWrite();
    if (!ResolvConfFile::write(path_, text))
        logError(LogCategory::Daemon, "写入 " + path_ + " 失败（非致命）: " + std::strerror(errno));
    if (nothingLeft)
        writes_.reset();
    return ResolvConfFile::nameservers(text);
}

PhysicalDNSLookup ResolvConfBackend::readPhysicalDNS() {
    auto content = ResolvConfFile::read(path_);
    if (!content)
        return {};
    // While our override is in the file, the physical servers are those under it.
    const std::string physicalText = ours(content) && override_ ? composed(false) : *content;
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
    if (!ours(content))
        startFrom(*content);
    prepended_ = merged;
    writeComposed();
    return {path_};
}

std::optional<std::vector<std::string>> ResolvConfBackend::restoreKey(const std::string& key,
                                                                      const std::vector<std::string>& vpnServers) {
    if (key != path_)
        return std::nullopt;
    auto content = ResolvConfFile::read(path_);
    if (!content)
        return std::nullopt;
    if (ours(content)) {
        prepended_.reset();
        return writeComposed();
    }
    // Someone else rewrote the file: only the VPN servers come out of theirs.
    prepended_.reset();
    if (!override_)
        writes_.reset();
    const std::vector<std::string> present = ResolvConfFile::nameservers(*content);
    std::vector<std::string> remaining;
    for (const auto& server : present) {
        if (std::find(vpnServers.begin(), vpnServers.end(), server) == vpnServers.end())
            remaining.push_back(server);
    }
    if (remaining.empty() || remaining.size() == present.size())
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
    const std::optional<Writes> previousWrites = writes_;
    const std::optional<Override> previousOverride = override_;
    const auto previousPrepend = prepended_;
    if (!ours(content))
        startFrom(content.value_or(""));
    override_ = Override{device, entry};
    const std::string text = composed();
    writes_->written = text;
    // Kept (and saved) before the write: a daemon that dies right after it can still put the
    // original back.
    beforeWrite();
    if (!ResolvConfFile::write(path_, text)) {
        writes_ = previousWrites;
        override_ = previousOverride;
        prepended_ = previousPrepend;
        return false;
    }
    return true;
}

void ResolvConfBackend::removeTunnelDNS(const std::string& device) {
    if (!override_ || override_->device != device)
        return;
    const bool stillOurs = ours(ResolvConfFile::read(path_));
    override_.reset();
    if (stillOurs) {
        writeComposed();
        return;
    }
    // Someone else rewrote the file since (a DHCP client after a network change): theirs is newer.
    if (!prepended_)
        writes_.reset();
}

std::string ResolvConfBackend::exportState() const {
    if (!writes_)
        return {};
    state::ResolvConfState saved;
    saved.set_written_by_us(true);
    saved.set_original(writes_->original);
    saved.set_written(writes_->written);
    if (override_) {
        saved.set_device(override_->device);
        *saved.mutable_servers() = {override_->entry.servers.begin(), override_->entry.servers.end()};
        *saved.mutable_search_domains() = {override_->entry.searchDomains.begin(),
                                           override_->entry.searchDomains.end()};
    }
    if (prepended_)
        *saved.mutable_prepended() = {prepended_->begin(), prepended_->end()};
    return saved.SerializeAsString();
}

void ResolvConfBackend::importState(const std::string& saved) {
    state::ResolvConfState restored;
    if (saved.empty() || !restored.ParseFromString(saved))
        return;
    // An earlier daemon wrote only the override's fields (device, original, written).
    if (!restored.written_by_us() && restored.device().empty())
        return;
    writes_ = Writes{restored.original(), restored.written()};
    if (!restored.device().empty()) {
        TunnelDNS entry;
        entry.servers.assign(restored.servers().begin(), restored.servers().end());
        entry.searchDomains.assign(restored.search_domains().begin(), restored.search_domains().end());
        entry.overridePrimary = true;
        override_ = Override{restored.device(), std::move(entry)};
    }
    if (!restored.prepended().empty())
        prepended_ = std::vector<std::string>(restored.prepended().begin(), restored.prepended().end());
}

std::unique_ptr<DnsChangeWatch> ResolvConfBackend::watchChanges(sd_event* event,
                                                                std::function<void(const std::string&)> handler) {
    auto watch = std::make_unique<InotifyWatch>(path_, std::move(handler));
    if (!watch->start(event))
        return nullptr;
    return watch;
}

} // namespace tavo::daemon
