#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace tavo::daemon {

// What a component of the daemon throws: a description the service sends to the client as it stands.
// Each component derives its own type, so that every catch names the component (and the error code)
// it expects; the type name stands in for a description that is missing.
struct ComponentError : std::exception {
    ComponentError(std::string description, const char* typeName)
        : errorDescription(std::move(description)), typeName_(typeName) {}

    const char* what() const noexcept override { return errorDescription ? errorDescription->c_str() : typeName_; }

    std::optional<std::string> errorDescription;

private:
    const char* typeName_;
};

} // namespace tavo::daemon
