#pragma once

#include <string>
#include <string_view>

namespace tavo::daemon {

// "step: <system error text>" — the form of tunnel errors.
std::string tunnelFormMessage(std::string_view step, int errnum);

// "step: <system error text> (<errno>)" — the form of interface and route errors.
std::string interfaceFormMessage(std::string_view step, int errnum);

} // namespace tavo::daemon
