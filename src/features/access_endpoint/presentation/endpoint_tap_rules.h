#pragma once

#include "core/vpn/domain/entities/vpn_state.h"

namespace tavo {

// What a tap on the connect button does in a connection state.
enum class ConnectTapAction { warnConnecting, disconnect, warnNoSelection, connect };
enum class EndpointSelection { none, some };
ConnectTapAction connectTapAction(vpn::VpnState state, EndpointSelection selection);

// What a tap on an endpoint card does in a connection state.
enum class CardTapAction { ignore, warnConnecting, confirmSwitch, select };
enum class CardSelection { selected, unselected };
CardTapAction cardTapAction(vpn::VpnState state, CardSelection card);

// True while an attempt is on its way up: connecting, authenticating or authenticated.
bool isConnectionInProgress(vpn::VpnState state);

} // namespace tavo
