/*
 * Sorts VPN states into active and inactive: a connection that is up, or being set up or taken
 * down, counts as active.
 */
#include "core/desktop/vpn_control.h"

namespace tavo {

bool isVpnActive(vpn::VpnState state) {
    switch (state) {
    case vpn::VpnState::connected:
    case vpn::VpnState::authenticating:
    case vpn::VpnState::authenticated:
    case vpn::VpnState::connecting:
    case vpn::VpnState::disconnecting:
        return true;
    case vpn::VpnState::idle:
    case vpn::VpnState::error:
    case vpn::VpnState::userCancelled:
        return false;
    }
    return false;
}

} // namespace tavo
