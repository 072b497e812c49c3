#include "tunnel/tunnel_manager.h"

#include "linux/error_text.h"
#include "tunnel/tunnel_error.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavo::daemon {

TunDevice TunnelManager::create(std::optional<int32_t> preferredUnit) {
    UniqueFd fd(::open("/dev/net/tun", O_RDWR | O_CLOEXEC));
    if (!fd)
        throw TunnelError(tunnelFormMessage("open(/dev/net/tun) 失败", errno));

    ifreq request{};
    // IFF_TUN_EXCL: a taken name fails with EBUSY instead of attaching to someone else's device.
    request.ifr_flags = static_cast<short>(IFF_TUN | IFF_NO_PI | IFF_TUN_EXCL);
    if (preferredUnit)
        std::snprintf(request.ifr_name, IFNAMSIZ, "utun%d", *preferredUnit);
    else
        std::snprintf(request.ifr_name, IFNAMSIZ, "utun%%d");

    if (::ioctl(fd.get(), TUNSETIFF, &request) < 0)
        throw TunnelError(tunnelFormMessage("ioctl(TUNSETIFF) 失败", errno));

    return TunDevice{std::move(fd), std::string(request.ifr_name, strnlen(request.ifr_name, IFNAMSIZ))};
}

} // namespace tavo::daemon
