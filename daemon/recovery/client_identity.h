#pragma once

#include "linux/unique_fd.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace tavo::daemon {

// A client process told apart from any later process that reuses its pid: the pid plus the
// process's start time (in clock ticks after boot, /proc/<pid>/stat field 22).
struct ClientIdentity {
    pid_t pid = 0;
    uint64_t startTime = 0;

    bool operator==(const ClientIdentity&) const = default;
    auto operator<=>(const ClientIdentity&) const = default;

    // The identity of the running process pid; nothing when it is gone.
    static std::optional<ClientIdentity> of(pid_t pid);

    // A pidfd that becomes readable when this process exits; empty when the process is gone (or is
    // another process that reuses the pid).
    UniqueFd openPidfd() const;
};

} // namespace tavo::daemon
