#pragma once

#include "core/vpn/domain/entities/vpn_error_code.h"

#include <QString>

#include <optional>

namespace tavo::vpn {

// What the engine reports when something fails.
struct VpnErrorEvent {
    VpnErrorCode code = VpnErrorCode::unknown;
    QString message;
    std::optional<QString> details;

    bool operator==(const VpnErrorEvent&) const = default;
};

} // namespace tavo::vpn
