#pragma once

#include <cstdint>
#include <string>

namespace tavo::daemon {

// The argument rules every operation applies before touching the system. Texts are tested as whole
// values: an embedded NUL byte never passes, so what the kernel later parses is what was checked.

// An ASCII letter followed by 0 to 14 ASCII letters or digits.
bool isValidInterfaceName(const std::string& name);
// inet_pton(AF_INET) accepts it.
bool isIPv4Address(const std::string& text);
// inet_pton(AF_INET6) accepts it.
bool isIPv6Address(const std::string& text);
// Either of the two above.
bool isIPAddress(const std::string& text);
// 576 to 65535.
bool isValidMTU(int32_t mtu);
// 0 to 128 (negative values fail).
bool isValidPrefixLength(int32_t prefixLen);
// 2 to 255 characters of ASCII letters, digits, dots and hyphens, starting and ending with a
// letter or digit.
bool isValidDomain(const std::string& domain);

} // namespace tavo::daemon
