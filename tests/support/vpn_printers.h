#pragma once

// Engine states by name in GoogleTest output ("VpnState.connected", not a byte dump).
#include "core/vpn/domain/entities/vpn_state.h"

#include <ostream>

namespace tavo::vpn {
inline void PrintTo(VpnState state, std::ostream* os) {
    *os << toString(state).toStdString();
}
} // namespace tavo::vpn
