#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tavo::daemon {

// Sends one packet on a SOCK_SEQPACKET socket, with fd (when not negative) beside it as SCM_RIGHTS
// ancillary data, as the tunnel descriptor travels with its reply. Retries on EINTR; returns what
// sendmsg returned (errno set when negative).
ssize_t sendPacket(int socket, const void* data, size_t size, int fd, int flags);

} // namespace tavo::daemon
