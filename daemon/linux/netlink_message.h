#pragma once

#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavo::daemon {

// One rtnetlink request under construction: the netlink header, a family header (rtmsg, ifaddrmsg,
// …) and attributes, each aligned as the kernel expects.
class NetlinkMessage {
public:
    template <typename FamilyHeader>
    NetlinkMessage(uint16_t type, uint16_t flags, const FamilyHeader& familyHeader)
        : buffer_(NLMSG_SPACE(sizeof(FamilyHeader))) {
        nlmsghdr* header = this->header();
        header->nlmsg_len = NLMSG_LENGTH(sizeof(FamilyHeader));
        header->nlmsg_type = type;
        header->nlmsg_flags = flags;
        std::memcpy(NLMSG_DATA(header), &familyHeader, sizeof(FamilyHeader));
    }

    void addAttribute(uint16_t type, const void* data, size_t size);
    void addUInt32(uint16_t type, uint32_t value) { addAttribute(type, &value, sizeof(value)); }

    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(buffer_.data()); }
    size_t size() const { return buffer_.size(); }

private:
    std::vector<unsigned char> buffer_;
};

} // namespace tavo::daemon
