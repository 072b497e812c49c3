/*
 * Maps each VpnState to the spelling of its enumerator, and builds the "VpnState."-prefixed form
 * that the notifier writes in its debug lines.
 */
#include "core/vpn/domain/entities/vpn_state.h"

namespace tavo::vpn {

QString vpnStateName(VpnState state) {
    switch (state) {
    case VpnState::userCancelled:
        return QStringLiteral("userCancelled");
    case VpnState::authenticating:
        return QStringLiteral("authenticating");
    case VpnState::authenticated:
        return QStringLiteral("authenticated");
    case VpnState::connecting:
        return QStringLiteral("connecting");
    case VpnState::connected:
        return QStringLiteral("connected");
    case VpnState::disconnecting:
        return QStringLiteral("disconnecting");
    case VpnState::idle:
        return QStringLiteral("idle");
    case VpnState::error:
        return QStringLiteral("error");
    }
    // Reached only for a value outside the enumeration. Unlike the error-code names, it yields
    // "unknown", which names no state.
    return QStringLiteral("unknown");
}

QString toString(VpnState state) {
    // Example: connected gives "VpnState.connected", as in the "vpnState=" debug line of
    // VpnNotifier.
    return QStringLiteral("VpnState.") + vpnStateName(state);
}

} // namespace tavo::vpn
