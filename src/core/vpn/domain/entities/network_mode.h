#pragma once

namespace tavo::vpn {

// How the tunnel is routed. The value is what crosses to the daemon as "networkMode".
enum class NetworkMode { fullTunnel = 0, fullTunnelWithoutDNS = 1, splitTunnel = 2, splitTunnelWithoutDNS = 3 };

} // namespace tavo::vpn
