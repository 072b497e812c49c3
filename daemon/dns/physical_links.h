#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavo::daemon {

struct PhysicalLink {
    int index = 0;
    std::string name;
};

// The interfaces that carry the IPv4 default routes of the main table, in metric order, without
// tunnels, bridges and other virtual interfaces (the same choice as the physical default gateway).
class PhysicalLinks {
public:
    // Empty when there is no physical default route or the kernel cannot be asked.
    static std::vector<PhysicalLink> withDefaultRoute();

    static bool isVirtualInterfaceName(std::string_view name);
};

} // namespace tavo::daemon
