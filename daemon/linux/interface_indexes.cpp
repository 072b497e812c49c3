#include "linux/interface_indexes.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tavo::daemon {
namespace {

// The name a link report carries; empty when it carries none.
std::string nameIn(const nlmsghdr& header) {
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
    int length = static_cast<int>(IFLA_PAYLOAD(&header));
    for (const rtattr* attribute = IFLA_RTA(link); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == IFLA_IFNAME) {
            const auto* text = static_cast<const char*>(RTA_DATA(attribute));
            return {text, strnlen(text, RTA_PAYLOAD(attribute))};
        }
    }
    return {};
}

} // namespace

void InterfaceIndexes::subscribe() {
    subscribed_ = true;
    changes_.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK;
    if (changes_ && ::bind(changes_.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        changes_.reset();
}

unsigned InterfaceIndexes::indexOf(const std::string& device) {
    if (!subscribed_)
        subscribe();
    readChanges();
    if (const auto found = indexes_.find(device); found != indexes_.end())
        return found->second;
    const unsigned index = if_nametoindex(device.c_str());
    if (index != 0 && changes_)
        indexes_.emplace(device, index);
    return index;
}

void InterfaceIndexes::readChanges() {
    if (!changes_)
        return;
    // Not zeroed: only what the kernel wrote is read, and the reads run on every route request.
    std::array<unsigned char, 16 * 1024> buffer;
    for (;;) {
        const ssize_t received = ::recv(changes_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && errno == ENOBUFS) {
            // Reports were dropped: any cached device may have changed.
            indexes_.clear();
            continue;
        }
        if (received <= 0)
            return;
        auto remaining = static_cast<int>(received);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_type != RTM_NEWLINK && header->nlmsg_type != RTM_DELLINK)
                continue;
            const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
            forgetIndex(link->ifi_index, header->nlmsg_type == RTM_NEWLINK ? nameIn(*header) : std::string());
        }
    }
}

// A deleted link (nameNow empty) drops out; so does one renamed, and any other entry for the name
// the link has now.
void InterfaceIndexes::forgetIndex(int index, const std::string& nameNow) {
    std::erase_if(indexes_, [&](const auto& entry) {
        return entry.second == static_cast<unsigned>(index) ? entry.first != nameNow : entry.first == nameNow;
    });
}

} // namespace tavo::daemon
