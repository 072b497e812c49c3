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

// Who made a network device, as far as the daemon is concerned.
enum class DeviceMaker { Nobody /* no such device */, ThisDaemon, Other };

// Creates tunnel devices on /dev/net/tun (IFF_TUN, no packet information: plain IP packets). The
// device lives as long as a descriptor to it is open; the daemon hands its only one to the client.
// Each device carries the daemon's identifier as its interface alias, which only a process with
// CAP_NET_ADMIN can set: that tells the daemon's devices apart from every other one, also for a
// daemon started after the one that made them.
class TunnelManager {
public:
    // preferredUnit: utunN exactly (fails when that name is taken, no fallback); none: the first
    // free utun. Throws TunnelError.
    TunDevice create(std::optional<int32_t> preferredUnit);

    // Whether device is a tunnel device this daemon made. Never throws: a device that cannot be
    // read counts as another's.
    static DeviceMaker makerOf(const std::string& device);
};

} // namespace tavo::daemon
