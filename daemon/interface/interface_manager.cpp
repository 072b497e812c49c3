/*
 * Sets the tunnel interface's IPv4 and IPv6 addresses, MTU and up/down flag through ioctls on
 * short-lived datagram sockets, and deletes IPv4 addresses with an rtnetlink RTM_DELADDR request.
 * Each ioctl helper builds an ifreq for the device name with requestFor and, on failure, calls
 * fail, which turns the current errno into an InterfaceError naming the step. The sockets are held
 * in UniqueFd, so a throw in the middle of a sequence still closes them, while the steps already
 * done stay applied. configureIPv4 sets address, destination, netmask, MTU and finally the up
 * flag; configureIPv6 sets only the address and the MTU.
 */
#include "interface/interface_manager.h"

#include "daemon_log.h"
#include "interface/interface_error.h"
#include "linux/error_text.h"
#include "linux/netlink_socket.h"
#include "linux/unique_fd.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tavo::daemon {
namespace {

constexpr int32_t kMinimumIPv6MTU = 1280; // RFC 8200

// struct in6_ifreq of <linux/ipv6.h>, which cannot be included together with <netinet/in.h>.
struct In6InterfaceRequest {
    // Field order and types follow the kernel's in6_ifreq, because the IPv6 SIOCSIFADDR ioctl
    // reads this memory as that struct.
    in6_addr address;
    uint32_t prefixLength;
    int interfaceIndex;
};

// Reads errno, so it must run right after the call that failed, before anything else can change
// errno; a caller that holds an error number in a variable stores it in errno first.
[[noreturn]] void fail(std::string_view step) {
    throw InterfaceError(interfaceFormMessage(step, errno));
}

UniqueFd openSocket(int family, std::string_view step) {
    UniqueFd socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket)
        fail(step);
    return socket;
}

ifreq requestFor(const std::string& device) {
    ifreq request{};
    // Copies at most IFNAMSIZ-1 bytes into the zeroed request, so the name always stays
    // terminated; a longer name is cut, e.g. one of 20 characters becomes its first 15.
    std::strncpy(request.ifr_name, device.c_str(), IFNAMSIZ - 1);
    return request;
}

// The text arrives validated; one that does not parse becomes the all-zero address.
sockaddr_in ipv4SocketAddress(const std::string& text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1)
        address.sin_addr.s_addr = 0;
    return address;
}

void setAddress(int socket, const std::string& device, unsigned long call, const std::string& text,
                std::string_view step) {
    ifreq request = requestFor(device);
    const sockaddr_in address = ipv4SocketAddress(text);
    // ifr_addr is a generic sockaddr; the sockaddr_in is copied in byte for byte, the layout the
    // AF_INET address ioctls read.
    std::memcpy(&request.ifr_addr, &address, sizeof(address));
    if (::ioctl(socket, call, &request) < 0)
        fail(step);
}

void setMTU(int socket, const std::string& device, int32_t mtu, std::string_view step) {
    ifreq request = requestFor(device);
    request.ifr_mtu = mtu;
    if (::ioctl(socket, SIOCSIFMTU, &request) < 0)
        fail(step);
}

enum class LinkState { Up, Down };

void setLinkState(int socket, const std::string& device, LinkState state, std::string_view setStep) {
    ifreq request = requestFor(device);
    // The flags are read first so the set call changes only the up (and, for Up, running) bits and
    // keeps every other flag.
    if (::ioctl(socket, SIOCGIFFLAGS, &request) < 0)
        fail("SIOCGIFFLAGS");
    if (state == LinkState::Up)
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    else
        request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
    if (::ioctl(socket, SIOCSIFFLAGS, &request) < 0)
        fail(setStep);
}

} // namespace

void InterfaceManager::configureIPv4(const std::string& device, const std::string& address,
                                     const std::optional<std::string>& netmask,
                                     const std::optional<std::string>& pointToPoint, int32_t mtu) {
    const UniqueFd socket = openSocket(AF_INET, "socket(AF_INET)");
    setAddress(socket.get(), device, SIOCSIFADDR, address, "SIOCSIFADDR");
    // Without a point-to-point peer, the destination is the local address itself.
    setAddress(socket.get(), device, SIOCSIFDSTADDR, pointToPoint.value_or(address), "SIOCSIFDSTADDR");
    if (netmask)
        setAddress(socket.get(), device, SIOCSIFNETMASK, *netmask, "SIOCSIFNETMASK");
    setMTU(socket.get(), device, mtu, "SIOCSIFMTU");
    // The link comes up last, once address, netmask and MTU are in place.
    setLinkState(socket.get(), device, LinkState::Up, "SIOCSIFFLAGS (up)");
    logDefault(LogCategory::Daemon, "接口已配置: " + device + " addr=" + address + " mtu=" + std::to_string(mtu));
}

void InterfaceManager::configureIPv6(const std::string& device, const std::string& address, int32_t prefixLen,
                                     int32_t mtu) {
    // Below IPv6's minimum link MTU the kernel disables IPv6 on the link and drops its addresses
    // without an error; refuse before changing anything.
    if (mtu < kMinimumIPv6MTU)
        throw InterfaceError("IPv6 需要不小于 " + std::to_string(kMinimumIPv6MTU) + " 的 MTU: " + std::to_string(mtu));
    const UniqueFd socket6 = openSocket(AF_INET6, "socket(AF_INET6)");
    In6InterfaceRequest request{};
    // An embedded NUL would cut the text c_str() hands to inet_pton, so a valid address followed
    // by a NUL and extra bytes would parse; such a string is rejected instead.
    if (address.find('\0') != std::string::npos || inet_pton(AF_INET6, address.c_str(), &request.address) != 1)
        throw InterfaceError("无效的 IPv6 地址: " + address);
    request.prefixLength = static_cast<uint32_t>(prefixLen);

    ifreq indexRequest = requestFor(device);
    // The in6_ifreq request takes an interface index, not a name, so the name is resolved first.
    if (::ioctl(socket6.get(), SIOCGIFINDEX, &indexRequest) < 0)
        fail("SIOCGIFINDEX");
    request.interfaceIndex = indexRequest.ifr_ifindex;
    // The Linux form of adding an IPv6 alias: SIOCSIFADDR on an AF_INET6 socket with in6_ifreq;
    // the address is permanent (infinite lifetimes).
    if (::ioctl(socket6.get(), SIOCSIFADDR, &request) < 0)
        fail("SIOCSIFADDR (IPv6)");

    // The MTU is set through an IPv4 datagram socket with the same helper configureIPv4 uses.
    const UniqueFd socket4 = openSocket(AF_INET, "socket(AF_INET) for MTU");
    setMTU(socket4.get(), device, mtu, "SIOCSIFMTU (IPv6)");
    logDefault(LogCategory::Daemon, "IPv6 接口已配置: " + device + " addr=" + address + "/" +
                                        std::to_string(prefixLen) + " mtu=" + std::to_string(mtu));
}

void InterfaceManager::removeIPv4Address(const std::string& device, const std::string& address) {
    // Linux has no SIOCDIFADDR for IPv4: the address is deleted with RTM_DELADDR, matched by its
    // local address whatever its prefix length.
    NetlinkSocket netlink;
    if (!netlink.valid()) {
        // The open failure is moved into errno so fail reports it in the same form as the ioctl
        // errors.
        errno = netlink.openError();
        fail("socket(NETLINK_ROUTE)");
    }
    ifaddrmsg header{};
    header.ifa_family = AF_INET;
    // if_nametoindex returns 0 for an unknown name, and that 0 is sent as it is.
    header.ifa_index = if_nametoindex(device.c_str());
    NetlinkMessage message(RTM_DELADDR, 0, header);
    const sockaddr_in local = ipv4SocketAddress(address);
    // Only the local address is sent; the header's prefix length stays 0.
    message.addAttribute(IFA_LOCAL, &local.sin_addr, sizeof(local.sin_addr));

    const int error = netlink.request(message);
    // EADDRNOTAVAIL means the interface has no such address; it counts as already removed and
    // nothing is logged.
    if (error == EADDRNOTAVAIL)
        return;
    if (error != 0) {
        errno = error;
        fail("RTM_DELADDR");
    }
    logDefault(LogCategory::Daemon, "IPv4 地址已删除: " + device + " " + address);
}

void InterfaceManager::bringDown(const std::string& device) {
    const UniqueFd socket = openSocket(AF_INET, "socket(AF_INET)");
    setLinkState(socket.get(), device, LinkState::Down, "SIOCSIFFLAGS (down)");
    logDefault(LogCategory::Daemon, "接口已关闭: " + device);
}

} // namespace tavo::daemon
