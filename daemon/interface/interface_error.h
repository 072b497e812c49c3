#pragma once

#include "component_error.h"

namespace tavo::daemon {

// The one error type thrown by InterfaceManager; the service turns it into code 3 with this text.
struct InterfaceError : ComponentError {
    explicit InterfaceError(std::string description) : ComponentError(std::move(description), "InterfaceError") {}
};

} // namespace tavo::daemon
