/*
 * Turns an engine error event into a VpnException whose code is the enumerator's name.
 */
#include "core/vpn/mappers/vpn_error_mapper.h"

namespace tavo::vpn {

VpnException VpnErrorMapper::toException(const VpnErrorEvent& event) {
    return VpnException(vpnErrorCodeName(event.code), event.message.trimmed(), event.details);
}

} // namespace tavo::vpn
