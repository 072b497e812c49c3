#pragma once

#include "linux/unique_fd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavo::daemon {

struct TunDevice {
    UniqueFd fd;
    std::string name;
};

// Creates tunnel devices on /dev/net/tun (IFF_TUN, no packet information: plain IP packets). The
// device lives as long as a descriptor to it is open; the daemon hands its only one to the client.
class TunnelManager {
public:
    // preferredUnit: utunN exactly (fails when that name is taken, no fallback); none: the first
    // free utun. Throws TunnelError.
    TunDevice create(std::optional<int32_t> preferredUnit);
};

} // namespace tavo::daemon
