#pragma once

#include "shared/exceptions/error_message.h"

#include <exception>

namespace tavo {

// The texts of the trusted-device block when the list could not be loaded: the resolved title
// and description, with a plain retry hint instead of a description that is nothing but the
// failure's raw text.
class TrustedDevicesCardError {
public:
    static ErrorMessage resolve(std::exception_ptr failure);
};

} // namespace tavo
