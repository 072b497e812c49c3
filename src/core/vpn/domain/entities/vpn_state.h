#pragma once

#include <QString>

namespace tavo::vpn {

// The VPN engine's states; the declaration order is the index.
enum class VpnState { userCancelled, authenticating, authenticated, connecting, connected, disconnecting, idle, error };

// The member name ("connected").
QString vpnStateName(VpnState state);
// "VpnState." + member name.
QString toString(VpnState state);

} // namespace tavo::vpn
