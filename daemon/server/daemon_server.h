#pragma once

#include "linux/unique_fd.h"
#include "server/client_admission.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

struct sd_event;
struct sd_event_source;

namespace tavo::daemon {

class DaemonConnection;
class DaemonService;

// Accepts connections on the listening SOCK_SEQPACKET socket, admits or refuses each peer, and
// keeps the admitted ones until they close.
class DaemonServer {
public:
    // How long a client may leave a reply unread before it is disconnected.
    static constexpr std::chrono::milliseconds kDefaultStalledClientLimit{std::chrono::seconds(60)};

    // Throws std::system_error when the listener cannot be watched.
    DaemonServer(sd_event* event, UniqueFd listener, ClientAdmission admission, DaemonService& service,
                 std::chrono::milliseconds stalledClientLimit = kDefaultStalledClientLimit);
    ~DaemonServer();
    DaemonServer(const DaemonServer&) = delete;
    DaemonServer& operator=(const DaemonServer&) = delete;

private:
    static int onAcceptable(sd_event_source* source, int fd, uint32_t revents, void* userdata);
    void acceptOne();

    sd_event* event_;
    UniqueFd listener_;
    ClientAdmission admission_;
    DaemonService& service_;
    std::chrono::milliseconds stalledClientLimit_;
    sd_event_source* source_ = nullptr;
    std::map<DaemonConnection*, std::unique_ptr<DaemonConnection>> connections_;
};

} // namespace tavo::daemon
