#pragma once

#include "core/vpn/domain/entities/vpn_error_event.h"
#include "shared/exceptions/base_exception.h"

namespace tavo::vpn {

// Engine error events as the app's failure type.
class VpnErrorMapper {
public:
    // code = the member name of the event's code, message = the event's message trimmed,
    // details = the event's details, no stack trace.
    static VpnException toException(const VpnErrorEvent& event);
};

} // namespace tavo::vpn
