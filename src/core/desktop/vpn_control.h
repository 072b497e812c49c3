#pragma once

#include "core/state/state_notifier.h"
#include "core/vpn/domain/entities/vpn_state.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace tavo {

// The connection control as the desktop services see it: its state and its disconnect action.
struct VpnControl {
    StateNotifier<vpn::VpnState>& notifier;
    std::function<QCoro::Task<void>()> disconnect;
};

// Active: connected, authenticating, authenticated, connecting or disconnecting.
bool isVpnActive(vpn::VpnState state);

} // namespace tavo
