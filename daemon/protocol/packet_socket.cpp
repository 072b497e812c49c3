/*
 * Wraps sendmsg so that one SEQPACKET packet goes out with at most one descriptor attached as
 * SCM_RIGHTS ancillary data, restarting the call whenever a signal interrupts it.
 */
#include "protocol/packet_socket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tavo::daemon {

ssize_t sendPacket(int socket, const void* data, size_t size, int fd, int flags) {
    iovec io{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;

    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    // With a negative fd, msg_control stays null and no ancillary data is sent at all.
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        // The descriptor is copied byte by byte into the control data rather than stored through
        // an int pointer.
        std::memcpy(CMSG_DATA(header), &fd, sizeof(fd));
    }

    ssize_t sent;
    do {
        sent = ::sendmsg(socket, &message, flags);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

} // namespace tavo::daemon
