#pragma once

#include "component_error.h"

namespace tavo::daemon {

// The one error type thrown by RouteManager; the service turns it into code 3 with this text.
struct RouteError : ComponentError {
    explicit RouteError(std::string description) : ComponentError(std::move(description), "RouteError") {}
};

} // namespace tavo::daemon
