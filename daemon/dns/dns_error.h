#pragma once

#include "component_error.h"

namespace tavo::daemon {

// The one error type thrown by DNSManager; the service turns it into code 3 with this text.
struct DNSError : ComponentError {
    explicit DNSError(std::string description) : ComponentError(std::move(description), "DNSError") {}
};

} // namespace tavo::daemon
