#pragma once

#include <QString>

#include <optional>

namespace tavo::vpn {

// A running session: when the tunnel came up (milliseconds since the epoch, decimal) and the server.
struct SessionInfo {
    std::optional<QString> sessionId;
    std::optional<QString> serverAddress;

    bool operator==(const SessionInfo&) const = default;
};

} // namespace tavo::vpn
