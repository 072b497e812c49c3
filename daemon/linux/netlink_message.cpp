/*
 * Appends rtnetlink attributes at aligned offsets with zeroed padding, keeping the header's length
 * equal to the whole buffer.
 */
#include "linux/netlink_message.h"

#include <linux/rtnetlink.h>

namespace tavo::daemon {

void NetlinkMessage::addAttribute(uint16_t type, const void* data, size_t size) {
    const size_t offset = NLMSG_ALIGN(buffer_.size());
    // A 4-byte address takes RTA_SPACE(4) = 8 bytes, 4 of attribute header and 4 of data.
    buffer_.resize(offset + RTA_SPACE(size), 0);
    auto* attribute = reinterpret_cast<rtattr*>(buffer_.data() + offset);
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(attribute), data, size);
    // header() is fetched again after resize, which may have moved the buffer.
    header()->nlmsg_len = static_cast<uint32_t>(buffer_.size());
}

} // namespace tavo::daemon
