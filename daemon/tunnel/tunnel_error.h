#pragma once

#include "component_error.h"

namespace tavo::daemon {

// The one error type thrown by TunnelManager; the service turns it into code 2 with this text.
struct TunnelError : ComponentError {
    explicit TunnelError(std::string description) : ComponentError(std::move(description), "TunnelError") {}
};

} // namespace tavo::daemon
