/*
 * Decides what taps on the connect button and on endpoint cards do, from the connection state and
 * whether something is selected. A tap during an attempt only warns, except on the already
 * selected card, which is ignored before the state is looked at.
 */
#include "features/access_endpoint/presentation/endpoint_tap_rules.h"

namespace tavo {

using vpn::VpnState;

bool isConnectionInProgress(VpnState state) {
    return state == VpnState::authenticating || state == VpnState::authenticated || state == VpnState::connecting;
}

ConnectTapAction connectTapAction(VpnState state, EndpointSelection selection) {
    if (isConnectionInProgress(state))
        return ConnectTapAction::warnConnecting;
    if (state == VpnState::connected)
        return ConnectTapAction::disconnect;
    // Every state not caught above ends here.
    return selection == EndpointSelection::none ? ConnectTapAction::warnNoSelection : ConnectTapAction::connect;
}

CardTapAction cardTapAction(VpnState state, CardSelection card) {
    if (card == CardSelection::selected)
        return CardTapAction::ignore;
    if (isConnectionInProgress(state))
        return CardTapAction::warnConnecting;
    if (state == VpnState::connected)
        return CardTapAction::confirmSwitch;
    return CardTapAction::select;
}

} // namespace tavo
