#pragma once

#include "linux/unique_fd.h"
#include "recovery/client_identity.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>

struct sd_event;
struct sd_event_source;

namespace tavo::daemon {

class DaemonService;
struct ServiceReply;

// One admitted client: reads one request packet at a time from its socket on the event loop,
// answers it, and closes itself when the client goes away or speaks something undecodable.
class DaemonConnection {
public:
    using ClosedHandler = std::function<void(DaemonConnection*)>;

    DaemonConnection(sd_event* event, UniqueFd socket, pid_t pid, DaemonService& service, ClosedHandler onClosed);
    ~DaemonConnection();
    DaemonConnection(const DaemonConnection&) = delete;
    DaemonConnection& operator=(const DaemonConnection&) = delete;

    bool listening() const { return source_ != nullptr; }

private:
    enum class Outcome { KeepOpen, Close };

    static int onReadable(sd_event_source* source, int fd, uint32_t revents, void* userdata);
    Outcome serveOnePacket();
    Outcome send(const ServiceReply& reply);

    UniqueFd socket_;
    pid_t pid_;
    ClientIdentity client_; // owner of the changes this connection asks for
    DaemonService& service_;
    ClosedHandler onClosed_;
    sd_event_source* source_ = nullptr;
};

} // namespace tavo::daemon
