/*
 * Connects to the daemon over a Unix SOCK_SEQPACKET socket and runs synchronous request and reply
 * exchanges on it. connect builds the address and the socket; call serializes a request, checks it
 * against the packet limit and sends it through sendPacket with no descriptor, then receive waits
 * with poll, reads one packet with recvmsg, collects any SCM_RIGHTS descriptors into the reply and
 * decodes the protobuf. Every channel failure becomes a DaemonClientError carrying the errno of
 * the failing call, or 0 when no system call failed.
 */
#include "protocol/daemon_client.h"

#include "protocol/message_limits.h"
#include "protocol/packet_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tavo::daemon {
namespace {

DaemonClientError systemError(const std::string& step) {
    // errno is read before anything else so that building the message and strerror cannot
    // overwrite the value that gets reported.
    const int errnum = errno;
    return DaemonClientError(step + ": " + std::strerror(errnum), errnum);
}

} // namespace

DaemonClient DaemonClient::connect(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must keep room for the terminating zero, which the zeroed address already supplies;
    // with Linux's 108-byte sun_path, 107 bytes is the longest path accepted.
    if (socketPath.size() >= sizeof(address.sun_path))
        throw DaemonClientError("socket path too long: " + socketPath, ENAMETOOLONG);
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    // SEQPACKET keeps packet boundaries, so each recvmsg later returns exactly one whole reply;
    // CLOEXEC keeps the descriptor out of programs the caller executes.
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket)
        throw systemError("socket(AF_UNIX)");
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        throw systemError("connect(" + socketPath + ")");
    return DaemonClient(std::move(socket));
}

DaemonClientReply DaemonClient::call(const DaemonRequest& request, std::chrono::milliseconds timeout) {
    const std::string packet = request.SerializeAsString();
    // Checked before sending, so an oversized request fails here with EMSGSIZE and never reaches
    // the daemon; the same limit sizes the reply buffer in receive.
    if (packet.size() > kMaxMessageSize)
        throw DaemonClientError("request larger than the daemon accepts", EMSGSIZE);
    // call relies on the reply to this request being the next packet on the socket, as one request
    // has one reply.
    sendRaw(packet.data(), packet.size());
    return receive(timeout);
}

void DaemonClient::sendRaw(const void* data, size_t size) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the calling process.
    if (sendPacket(socket_.get(), data, size, -1, MSG_NOSIGNAL) < 0)
        throw systemError("send");
}

DaemonClientReply DaemonClient::receive(std::chrono::milliseconds timeout) {
    pollfd waiting{socket_.get(), POLLIN, 0};
    int ready;
    do {
        // An interrupted poll starts over with the full timeout, so signals can stretch the total
        // wait beyond it.
        ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        throw systemError("poll");
    // poll returns 0 only when the timeout ran out with nothing to read.
    if (ready == 0)
        throw DaemonClientError("no reply from the daemon in time", ETIMEDOUT);

    // Not zeroed: only the bytes received are read, and zeroing the largest packet on every call
    // would cost more than the call.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kMaxMessageSize);
    // Room for up to four descriptors; more than that sets MSG_CTRUNC, handled below.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    // The buffer is exactly the packet limit, so a reply at the limit fits and a larger one sets
    // MSG_TRUNC instead of arriving cut short unnoticed.
    iovec io{buffer.get(), kMaxMessageSize};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);

    ssize_t received;
    do {
        // MSG_CMSG_CLOEXEC sets close-on-exec on received descriptors as they arrive.
        received = ::recvmsg(socket_.get(), &message, MSG_CMSG_CLOEXEC);
    } while (received < 0 && errno == EINTR);
    if (received < 0)
        throw systemError("recvmsg");

    // Take ownership of every descriptor first so that none leaks on the error paths below.
    DaemonClientReply result;
    std::vector<UniqueFd> extra;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // The payload length divided by the size of an int gives the descriptor count; a header
        // whose cmsg_len is CMSG_LEN(8) carries two.
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            // The first descriptor becomes the reply's fd; any further ones sit in extra and are
            // closed when it goes out of scope.
            if (!result.fd)
                result.fd.reset(fd);
            else
                extra.emplace_back(fd);
        }
    }

    // Control data cut short (the caller's descriptor table is full, for one): the descriptors that
    // did arrive are not the reply's whole set, so none is handed on.
    if (message.msg_flags & MSG_CTRUNC) {
        result.fd.reset();
        extra.clear();
    }
    // Zero bytes means the daemon shut the connection; the descriptors collected above are still
    // closed by their owners.
    if (received == 0)
        throw DaemonClientError("the daemon closed the connection", 0);
    if (message.msg_flags & MSG_TRUNC)
        throw DaemonClientError("reply larger than the limit", EMSGSIZE);
    // received is at most kMaxMessageSize, so the cast to int cannot overflow.
    if (!result.reply.ParseFromArray(buffer.get(), static_cast<int>(received)))
        throw DaemonClientError("undecodable reply", 0);
    return result;
}

} // namespace tavo::daemon
