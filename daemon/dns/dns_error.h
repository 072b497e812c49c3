#pragma once

#include <exception>
#include <optional>
#include <string>

namespace tavo::daemon {

// The one error type thrown by DNSManager; the service turns it into code 3 with this text.
struct DNSError : std::exception {
    explicit DNSError(std::string description) : errorDescription(std::move(description)) {}

    const char* what() const noexcept override
    {
        return errorDescription ? errorDescription->c_str() : "DNSError";
    }

    std::optional<std::string> errorDescription;
};

} // namespace tavo::daemon
