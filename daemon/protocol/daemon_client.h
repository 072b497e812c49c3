#pragma once

#include "linux/unique_fd.h"
#include "tavo_daemon.pb.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace tavo::daemon {

// A failure of the channel itself (connect, send, receive, decode), not an error reply.
class DaemonClientError : public std::runtime_error {
public:
    DaemonClientError(const std::string& what, int errnum) : std::runtime_error(what), errnum_(errnum) {}
    // errno of the failing call; 0 when the failure was not a system call (closed, undecodable).
    int errnum() const { return errnum_; }

private:
    int errnum_;
};

struct DaemonClientReply {
    DaemonReply reply;
    UniqueFd fd; // the descriptor that came with the reply (createTunDevice), if any and if whole
};

// One connection to tavo-daemon: a SOCK_SEQPACKET Unix socket carrying one request and one reply
// per packet. Calls are synchronous; a connection may carry any number of them in turn.
class DaemonClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    // Throws DaemonClientError (errnum EACCES when the socket's group keeps the caller out).
    static DaemonClient connect(const std::string& socketPath);

    explicit DaemonClient(UniqueFd socket) : socket_(std::move(socket)) {}

    // Sends one request and waits for its reply. Throws DaemonClientError when the request cannot
    // be sent, the daemon closes the connection (for example a refused client) or the time runs out.
    DaemonClientReply call(const DaemonRequest& request, std::chrono::milliseconds timeout = kDefaultTimeout);

    // Raw access for tests of the daemon's handling of malformed packets.
    void sendRaw(const void* data, size_t size);
    DaemonClientReply receive(std::chrono::milliseconds timeout = kDefaultTimeout);

    int fd() const { return socket_.get(); }
    // Hands the connection's descriptor to the caller.
    int release() { return socket_.release(); }

private:
    UniqueFd socket_;
};

} // namespace tavo::daemon
