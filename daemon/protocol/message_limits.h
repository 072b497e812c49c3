#pragma once

#include <cstddef>

namespace tavo::daemon {

// Largest request or reply packet on the daemon socket. Real requests are a few hundred bytes; the
// longest legitimate one (setDNS with many domains) stays far below this.
inline constexpr size_t kMaxMessageSize = 64 * 1024;

} // namespace tavo::daemon
