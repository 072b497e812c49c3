#pragma once

#include <exception>
#include <optional>
#include <string>

namespace tavo::daemon {

// The one error type thrown by InterfaceManager; the service turns it into code 3 with this text.
struct InterfaceError : std::exception {
    explicit InterfaceError(std::string description) : errorDescription(std::move(description)) {}

    const char* what() const noexcept override
    {
        return errorDescription ? errorDescription->c_str() : "InterfaceError";
    }

    std::optional<std::string> errorDescription;
};

} // namespace tavo::daemon
