#pragma once

#include "core/state/state_notifier.h"
#include "core/vpn/domain/adapters/vpn_adapter.h"

namespace tavo {

// The VPN state as the engine reports it, for the desktop services until the connection
// control's own holder is in the container.
class AdapterVpnState : public StateNotifier<vpn::VpnState> {
    Q_OBJECT
public:
    AdapterVpnState(StateContainer& container, vpn::VpnAdapter& adapter)
        : StateNotifier(container, QStringLiteral("AdapterVpnState"), vpn::VpnState::idle) {
        QObject::connect(&adapter, &vpn::VpnAdapter::stateStream, this, [this](vpn::VpnState state) { setState(state); });
    }
};

} // namespace tavo
