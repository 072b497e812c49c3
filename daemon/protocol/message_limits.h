#pragma once

#include <cstddef>

namespace tavo::daemon {

// Largest request or reply packet on the daemon socket. Real requests are a few hundred bytes; the
// longest legitimate one (setDNS with many domains) stays far below this.
inline constexpr size_t kMaxMessageSize = 64 * 1024;

// A client splits a batch of routes into requests of at most this many routes and half the packet
// limit: the reply, an outcome per route with at worst an error naming the route, then fits too.
inline constexpr size_t kMaxRoutesPerRequest = 256;
inline constexpr size_t kMaxRouteRequestSize = kMaxMessageSize / 2;

} // namespace tavo::daemon
