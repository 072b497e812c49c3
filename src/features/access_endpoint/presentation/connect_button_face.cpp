/*
 * Chooses the connect button's label, colour and animation from the current state, the one shown
 * before it and whether a wake-up check is running. Each state falls into one of five faces.
 */
#include "features/access_endpoint/presentation/connect_button_face.h"

namespace tavo {

using vpn::VpnState;

ConnectButtonFace ConnectButtonFace::of(VpnState state, VpnState previous, SessionCheck check) {
    // A tunnel checked after waking is reconnecting, not being disconnected.
    const bool disconnecting = previous == VpnState::connected && check == SessionCheck::none;
    switch (state) {
    case VpnState::connecting:
    case VpnState::authenticating:
        return {disconnecting ? QStringLiteral("断开中") : QStringLiteral("连接中"), ConnectButtonColour::blue,
                ConnectButtonAnimation::circling};
    case VpnState::disconnecting:
        return {QStringLiteral("断开中"), ConnectButtonColour::blue, ConnectButtonAnimation::circling};
    case VpnState::authenticated:
        // The label is empty because the check mark replaces it during the settling animation
        // before `connected`.
        return {QString(), ConnectButtonColour::blue, ConnectButtonAnimation::settling, true};
    case VpnState::connected:
        return {QStringLiteral("断开"), ConnectButtonColour::green};
    case VpnState::idle:
    case VpnState::userCancelled:
    case VpnState::error:
        break;
    }
    // idle, userCancelled and error all end here: the connect label, blue, with no animation and
    // no check mark.
    return {QStringLiteral("连接"), ConnectButtonColour::blue};
}

} // namespace tavo
