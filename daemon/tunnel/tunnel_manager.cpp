/*
 * Creates TUN devices and tells the daemon's own devices from others by their interface alias, set
 * and read over rtnetlink. create opens /dev/net/tun, claims a name with TUNSETIFF, then stamps
 * kAlias on the new interface through setAlias; a device whose stamp cannot be set is closed with
 * its descriptor when create throws. makerOf asks the kernel for one link by name and checks two
 * things: the alias must equal kAlias and the link kind must be "tun". textOf and kindOf read the
 * attributes of the kernel's reply.
 */
#include "tunnel/tunnel_manager.h"

#include "linux/error_text.h"
#include "linux/netlink_socket.h"
#include "tunnel/tunnel_error.h"

#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/if_tun.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tavo::daemon {
namespace {

constexpr std::string_view kAlias = TAVO_DAEMON_IDENTIFIER;

// Builds a view of an attribute's text up to its first NUL, bounded by the payload, so an
// unterminated value cannot run past the attribute: a payload "tun\0" of 4 bytes gives "tun".
std::string_view textOf(const rtattr* attribute) {
    const auto* data = static_cast<const char*>(RTA_DATA(attribute));
    return {data, strnlen(data, RTA_PAYLOAD(attribute))};
}

// The kind of link (IFLA_INFO_KIND inside IFLA_LINKINFO): "tun", "veth", … ; empty for none.
std::string_view kindOf(const rtattr* linkInfo) {
    // RTA_NEXT shrinks length as it steps, and RTA_OK stops the walk when the remaining bytes
    // cannot hold another nested attribute.
    int length = static_cast<int>(RTA_PAYLOAD(linkInfo));
    for (const auto* inner = static_cast<const rtattr*>(RTA_DATA(linkInfo)); RTA_OK(inner, length);
         inner = RTA_NEXT(inner, length)) {
        if (inner->rta_type == IFLA_INFO_KIND)
            return textOf(inner);
    }
    return {};
}

// Returns 0 on success, else an error number that create reports the way it reports errno. The
// link is addressed by ifi_index alone.
int setAlias(unsigned index) {
    NetlinkSocket netlink;
    if (!netlink.valid())
        return netlink.openError();
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    header.ifi_index = static_cast<int>(index);
    NetlinkMessage message(RTM_NEWLINK, 0, header);
    message.addAttribute(IFLA_IFALIAS, kAlias.data(), kAlias.size());
    return netlink.request(message);
}

} // namespace

TunDevice TunnelManager::create(std::optional<int32_t> preferredUnit) {
    // With O_CLOEXEC the descriptor, which keeps the device alive, does not leak into any program
    // the daemon executes.
    UniqueFd fd(::open("/dev/net/tun", O_RDWR | O_CLOEXEC));
    if (!fd)
        throw TunnelError(tunnelFormMessage("open(/dev/net/tun) 失败", errno));

    ifreq request{};
    // IFF_TUN_EXCL: a taken name fails with EBUSY instead of attaching to someone else's device.
    request.ifr_flags = static_cast<short>(IFF_TUN | IFF_NO_PI | IFF_TUN_EXCL);
    // A preferred unit 3 gives the name "utun3". Without one, "%%d" writes a literal "utun%d",
    // which TUNSETIFF treats as a pattern and fills with the first free number.
    if (preferredUnit)
        std::snprintf(request.ifr_name, IFNAMSIZ, "utun%d", *preferredUnit);
    else
        std::snprintf(request.ifr_name, IFNAMSIZ, "utun%%d");

    if (::ioctl(fd.get(), TUNSETIFF, &request) < 0)
        throw TunnelError(tunnelFormMessage("ioctl(TUNSETIFF) 失败", errno));
    // The kernel writes the name it chose back into ifr_name, so the name is read from there
    // rather than from the pattern.
    std::string name(request.ifr_name, strnlen(request.ifr_name, IFNAMSIZ));
    // The device goes with fd when this fails: no device without the mark is handed out.
    const unsigned index = if_nametoindex(name.c_str());
    // if_nametoindex returns 0 on failure and sets errno, which goes into the message.
    if (index == 0)
        throw TunnelError(tunnelFormMessage("if_nametoindex 失败", errno));
    if (const int error = setAlias(index))
        throw TunnelError(tunnelFormMessage("设置接口别名失败", error));

    return TunDevice{std::move(fd), std::move(name)};
}

DeviceMaker TunnelManager::makerOf(const std::string& device) {
    NetlinkSocket netlink;
    if (!netlink.valid())
        return DeviceMaker::Other;
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    NetlinkMessage message(RTM_GETLINK, 0, header);
    // The size includes the terminating NUL, which the kernel expects for IFLA_IFNAME.
    message.addAttribute(IFLA_IFNAME, device.c_str(), device.size() + 1);

    std::string_view alias;
    std::string_view kind;
    std::string answer;
    // Only RTM_NEWLINK replies are kept; if several arrive, the last one wins. The whole message
    // is copied into answer so that it can be parsed after dump returns.
    const int error = netlink.dump(message, [&](const nlmsghdr& reply) {
        if (reply.nlmsg_type != RTM_NEWLINK)
            return;
        answer.assign(reinterpret_cast<const char*>(&reply), reply.nlmsg_len);
    });
    // A name the kernel does not know is the only case that yields Nobody; any other failure, or
    // no reply at all, counts as Other.
    if (error == ENODEV)
        return DeviceMaker::Nobody;
    if (error != 0 || answer.empty())
        return DeviceMaker::Other;
    // alias and kind are views into answer, so answer must outlive every use of them.
    const auto* reply = reinterpret_cast<const nlmsghdr*>(answer.data());
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(reply));
    int length = static_cast<int>(IFLA_PAYLOAD(reply));
    for (const rtattr* attribute = IFLA_RTA(link); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == IFLA_IFALIAS)
            alias = textOf(attribute);
        else if (attribute->rta_type == IFLA_LINKINFO)
            kind = kindOf(attribute);
    }
    // Both conditions must hold: a veth carrying the daemon's alias, or a tun device without it,
    // is Other.
    return alias == kAlias && kind == "tun" ? DeviceMaker::ThisDaemon : DeviceMaker::Other;
}

} // namespace tavo::daemon
