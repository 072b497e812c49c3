#pragma once

#include "linux/netlink_message.h"
#include "linux/unique_fd.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavo::daemon {

// A NETLINK_ROUTE request socket, closed when the object goes away. It may serve one operation or
// many: a socket that failed (not a kernel refusal, a failure of the socket itself) is closed and
// the next call opens a fresh one. Calls return 0 or the errno of the failure (the kernel's verdict
// from the acknowledgement, or the socket call's). Not for concurrent use: a request and its answer
// must not interleave with another thread's, so each thread keeps its own socket.
class NetlinkSocket {
public:
    // Opens and binds the socket; valid() tells whether that worked, openError() why not.
    NetlinkSocket();

    bool valid() const { return socket_.valid(); }
    int openError() const { return openError_; }
    // The last call failed because no socket could be opened (openError() tells why).
    bool openFailed() const { return !socket_ && openError_ != 0; }

    // Sends the request with NLM_F_ACK and waits for the kernel's acknowledgement.
    int request(NetlinkMessage& message);

    // Sends the requests back to back, with NLM_F_ACK, and returns each one's verdict in order: the
    // kernel's acknowledgements are collected after each window of requests, so many changes cost
    // few system calls. A failure of the socket itself fails the requests not yet acknowledged.
    std::vector<int> requestAll(std::vector<NetlinkMessage>& messages);

    // Sends a dump request and calls each for every message of the answer.
    int dump(NetlinkMessage& message, const std::function<void(const nlmsghdr&)>& each);

private:
    void open();
    int send(NetlinkMessage& message);
    int sendToKernel(const void* data, size_t size);
    ssize_t receive();
    int readAnswers(const std::function<std::optional<int>(nlmsghdr&)>& each);
    int exchange(NetlinkMessage& message, const std::function<void(const nlmsghdr&)>& each);
    int exchangeWindow(std::vector<NetlinkMessage>& messages, size_t first, size_t end, std::vector<int>& verdicts);

    UniqueFd socket_;
    int openError_ = 0;
    std::vector<unsigned char> buffer_;
    uint32_t sequence_ = 0;
};

} // namespace tavo::daemon
