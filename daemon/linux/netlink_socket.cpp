#include "linux/netlink_socket.h"

#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace tavo::daemon {
namespace {

constexpr size_t kReceiveBufferSize = 64 * 1024;

// Requests sent in one packet. The kernel answers a refused one with an error message before the
// first is read, and a queue beyond the socket's receive buffer would drop some: 64 of them stay
// well below the default buffer (each takes about 1.5 KiB of it).
constexpr size_t kWindow = 64;

// A received answer to one of the requests numbered first .. first + count - 1: its index.
std::optional<size_t> indexOf(uint32_t sequence, uint32_t first, size_t count) {
    const uint32_t offset = sequence - first; // wraps like the numbers themselves
    return offset < count ? std::optional<size_t>(offset) : std::nullopt;
}

// Where a socket's sequence numbers start: random, so that two sockets (and a socket opened again
// after a failure) do not start alike.
uint32_t randomStart() {
    uint32_t value = 0;
    if (getrandom(&value, sizeof(value), 0) != sizeof(value))
        value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&value));
    return value;
}

} // namespace

NetlinkSocket::NetlinkSocket() {
    open();
}

void NetlinkSocket::open() {
    socket_.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket_) {
        openError_ = errno;
        return;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        openError_ = errno;
        socket_.reset();
        return;
    }
    openError_ = 0;
    sequence_ = randomStart();
}

int NetlinkSocket::send(NetlinkMessage& message) {
    nlmsghdr* header = message.header();
    // A new number per message: an answer left unread (its reader gave up on a dump half-way) is
    // never taken for the answer to a later request.
    header->nlmsg_seq = ++sequence_;
    return sendToKernel(header, header->nlmsg_len);
}

// One datagram to the kernel: 0, or its errno (EIO when only part of it went).
int NetlinkSocket::sendToKernel(const void* data, size_t size) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(socket_.get(), data, size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel));
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return errno;
    return sent == static_cast<ssize_t>(size) ? 0 : EIO;
}

int NetlinkSocket::request(NetlinkMessage& message) {
    message.header()->nlmsg_flags |= NLM_F_REQUEST | NLM_F_ACK;
    return dump(message, [](const nlmsghdr&) {});
}

std::vector<int> NetlinkSocket::requestAll(std::vector<NetlinkMessage>& messages) {
    std::vector<int> verdicts(messages.size(), 0);
    for (size_t first = 0; first < messages.size(); first += kWindow) {
        const size_t end = std::min(messages.size(), first + kWindow);
        if (!socket_)
            open();
        const int error = socket_ ? exchangeWindow(messages, first, end, verdicts) : -openError_;
        if (error < 0) {
            // As in dump(): the socket's state is unknown, the next window gets a fresh one.
            socket_.reset();
            std::fill(verdicts.begin() + static_cast<std::ptrdiff_t>(first),
                      verdicts.begin() + static_cast<std::ptrdiff_t>(end), -error);
        }
    }
    return verdicts;
}

// Sends messages[first, end) in one packet and fills their verdicts; 0 or minus the errno of a failing
// send or receive (then the verdicts of this window are not all known). Only the last message asks
// for an acknowledgement: the kernel carries out a packet's messages in order within the send and
// answers each refused one with its error whether asked or not, so once the last one is
// acknowledged every error of the window has arrived, and each message without one succeeded.
int NetlinkSocket::exchangeWindow(std::vector<NetlinkMessage>& messages, size_t first, size_t end,
                                  std::vector<int>& verdicts) {
    std::vector<unsigned char> packet;
    const uint32_t firstSequence = sequence_ + 1;
    for (size_t i = first; i < end; ++i) {
        nlmsghdr* header = messages[i].header();
        header->nlmsg_flags |= NLM_F_REQUEST;
        if (i + 1 == end)
            header->nlmsg_flags |= NLM_F_ACK;
        header->nlmsg_seq = ++sequence_;
        const auto* bytes = reinterpret_cast<const unsigned char*>(header);
        packet.insert(packet.end(), bytes, bytes + header->nlmsg_len);
        packet.resize(NLMSG_ALIGN(packet.size()), 0);
    }
    if (const int error = sendToKernel(packet.data(), packet.size()))
        return -error;
    return readAnswers([&](nlmsghdr& header) -> std::optional<int> {
        const std::optional<size_t> index = indexOf(header.nlmsg_seq, firstSequence, end - first);
        if (!index || header.nlmsg_type != NLMSG_ERROR)
            return std::nullopt;
        verdicts[first + *index] = -static_cast<const nlmsgerr*>(NLMSG_DATA(&header))->error;
        return first + *index + 1 == end ? std::optional<int>(0) : std::nullopt;
    });
}

int NetlinkSocket::dump(NetlinkMessage& message, const std::function<void(const nlmsghdr&)>& each) {
    if (!socket_)
        open();
    if (!socket_)
        return openError_;
    const int error = exchange(message, each);
    // The socket itself failed (the kernel's refusals come as error < 0 inside an answer, never
    // here): its state is unknown, so the next request gets a fresh one.
    if (error < 0) {
        socket_.reset();
        return -error;
    }
    return error;
}

// One datagram from the kernel into buffer_: its length, or minus the errno (-EIO when the
// socket was closed).
ssize_t NetlinkSocket::receive() {
    buffer_.resize(kReceiveBufferSize);
    ssize_t received;
    do {
        received = ::recv(socket_.get(), buffer_.data(), buffer_.size(), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0)
        return -errno;
    return received == 0 ? -EIO : received;
}

// The kernel's verdict (>= 0), or minus the errno of a failing send or receive.
int NetlinkSocket::exchange(NetlinkMessage& message, const std::function<void(const nlmsghdr&)>& each) {
    message.header()->nlmsg_flags |= NLM_F_REQUEST;
    if (const int error = send(message))
        return -error;
    const uint32_t sequence = message.header()->nlmsg_seq;
    const bool isDump = (message.header()->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;

    return readAnswers([&](nlmsghdr& header) -> std::optional<int> {
        if (header.nlmsg_seq != sequence)
            return std::nullopt;
        // A plain request ends with the acknowledgement (error 0 on success).
        if (header.nlmsg_type == NLMSG_ERROR)
            return -static_cast<const nlmsgerr*>(NLMSG_DATA(&header))->error;
        if (header.nlmsg_type == NLMSG_DONE)
            return 0;
        each(header);
        if (!isDump && !(header.nlmsg_flags & NLM_F_MULTI))
            return 0;
        return std::nullopt;
    });
}

// Reads the kernel's answers and hands each message to `each` until it gives a result: that result,
// or minus the errno of a failing receive.
int NetlinkSocket::readAnswers(const std::function<std::optional<int>(nlmsghdr&)>& each) {
    for (;;) {
        const ssize_t received = receive();
        if (received < 0)
            return static_cast<int>(received);
        auto remaining = static_cast<int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer_.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (const std::optional<int> result = each(*header))
                return *result;
        }
    }
}

} // namespace tavo::daemon
