#pragma once

#include <exception>
#include <optional>
#include <string>

namespace tavo::daemon {

// The one error type thrown by TunnelManager; the service turns it into code 2 with this text.
struct TunnelError : std::exception {
    explicit TunnelError(std::string description) : errorDescription(std::move(description)) {}

    const char* what() const noexcept override
    {
        return errorDescription ? errorDescription->c_str() : "TunnelError";
    }

    std::optional<std::string> errorDescription;
};

} // namespace tavo::daemon
