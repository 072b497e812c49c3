#pragma once

#include "linux/unique_fd.h"
#include "recovery/client_identity.h"
#include "service/daemon_service.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct sd_event;
struct sd_event_source;

namespace tavo::daemon {

// One admitted client: reads one request packet at a time from its socket on the event loop,
// answers it, and closes itself when the client goes away or speaks something undecodable. While a
// tunnel device is being made for it (off the loop), it reads nothing and others are served.
// A reply that cannot be sent yet (the client has not read the earlier ones) waits, and no further
// request is read until it has left: a client may send several requests before reading and gets
// every reply in order. Only a client that takes no reply for stalledClientLimit is disconnected.
class DaemonConnection {
public:
    using ClosedHandler = std::function<void(DaemonConnection*)>;

    DaemonConnection(sd_event* event, UniqueFd socket, pid_t pid, DaemonService& service, ClosedHandler onClosed,
                     std::chrono::milliseconds stalledClientLimit);
    ~DaemonConnection();
    DaemonConnection(const DaemonConnection&) = delete;
    DaemonConnection& operator=(const DaemonConnection&) = delete;

    bool listening() const { return source_ != nullptr; }

private:
    enum class Outcome { KeepOpen, Close };

    static int onEvent(sd_event_source* source, int fd, uint32_t revents, void* userdata);
    static int onStalled(sd_event_source* source, uint64_t usec, void* userdata);
    Outcome serveOnePacket();
    void answerLater(ServiceReply reply);
    Outcome answer(ServiceReply reply);
    Outcome sendPending();
    void closeConnection();

    sd_event* event_;
    UniqueFd socket_;
    pid_t pid_;
    ClientIdentity client_; // owner of the changes this connection asks for
    DaemonService& service_;
    ClosedHandler onClosed_;
    std::chrono::milliseconds stalledClientLimit_;
    sd_event_source* source_ = nullptr;
    sd_event_source* stallTimer_ = nullptr;
    std::optional<ServiceReply> pending_; // the reply waiting for room on the socket
    // Cleared when the connection goes: an answer that comes later finds it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavo::daemon
