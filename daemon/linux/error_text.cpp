/*
 * Builds error texts from a step and errno; the interface form appends the number, e.g. errnum 2
 * adds " (2)".
 */
#include "linux/error_text.h"

#include <cstring>

namespace tavo::daemon {

std::string tunnelFormMessage(std::string_view step, int errnum) {
    return std::string(step) + ": " + std::strerror(errnum);
}

std::string interfaceFormMessage(std::string_view step, int errnum) {
    return tunnelFormMessage(step, errnum) + " (" + std::to_string(errnum) + ")";
}

} // namespace tavo::daemon
