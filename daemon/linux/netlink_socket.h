#pragma once

#include "linux/netlink_message.h"
#include "linux/unique_fd.h"

#include <functional>

namespace tavo::daemon {

// A NETLINK_ROUTE socket for one operation, closed when the object goes away. Calls return 0 or
// the errno of the failure (the kernel's verdict from the acknowledgement, or the socket call's).
class NetlinkSocket {
public:
    // Opens and binds the socket; valid() tells whether that worked, openError() why not.
    NetlinkSocket();

    bool valid() const { return socket_.valid(); }
    int openError() const { return openError_; }

    // Sends the request with NLM_F_ACK and waits for the kernel's acknowledgement.
    int request(NetlinkMessage& message);

    // Sends a dump request and calls each for every message of the answer.
    int dump(NetlinkMessage& message, const std::function<void(const nlmsghdr&)>& each);

private:
    int send(NetlinkMessage& message);

    UniqueFd socket_;
    int openError_ = 0;
};

} // namespace tavo::daemon
