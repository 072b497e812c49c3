#pragma once

#include "core/vpn/domain/entities/vpn_state.h"

#include <QString>

namespace tavo {

enum class ConnectButtonColour { blue, green };
enum class ConnectButtonAnimation { none, circling, settling };
// Whether the connection is being checked after the machine woke (it goes from connected to
// connecting and back, without anyone disconnecting).
enum class SessionCheck { none, afterWake };

// What the round connect button shows for a connection state: its label (empty while the check
// mark shows), its gradient and its animation. `previous` is the state shown before `state`.
struct ConnectButtonFace {
    QString label;
    ConnectButtonColour colour = ConnectButtonColour::blue;
    ConnectButtonAnimation animation = ConnectButtonAnimation::none;
    bool checkMark = false;

    static ConnectButtonFace of(vpn::VpnState state, vpn::VpnState previous, SessionCheck check = SessionCheck::none);
    bool operator==(const ConnectButtonFace&) const = default;
};

} // namespace tavo
