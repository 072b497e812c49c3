/*
 * Maps each VpnErrorCode to the spelling of its enumerator. That spelling is the code a
 * VpnException made from an engine error carries. toString puts the enum's name in front of it,
 * for the qualified form.
 */
#include "core/vpn/domain/entities/vpn_error_code.h"

namespace tavo::vpn {

QString vpnErrorCodeName(VpnErrorCode code) {
    switch (code) {
    case VpnErrorCode::authFailed:
        return QStringLiteral("authFailed");
    case VpnErrorCode::connectionFailed:
        return QStringLiteral("connectionFailed");
    case VpnErrorCode::invalidConfig:
        return QStringLiteral("invalidConfig");
    case VpnErrorCode::networkError:
        return QStringLiteral("networkError");
    case VpnErrorCode::permissionDenied:
        return QStringLiteral("permissionDenied");
    case VpnErrorCode::serverDisconnected:
        return QStringLiteral("serverDisconnected");
    case VpnErrorCode::serviceUnavailable:
        return QStringLiteral("serviceUnavailable");
    case VpnErrorCode::sessionExpired:
        return QStringLiteral("sessionExpired");
    case VpnErrorCode::timeout:
        return QStringLiteral("timeout");
    case VpnErrorCode::unknown:
        return QStringLiteral("unknown");
    case VpnErrorCode::userCancelled:
        return QStringLiteral("userCancelled");
    }
    // Reached only for a value outside the enumeration. It reuses the spelling of the unknown
    // code, so callers always get a name that exists.
    return QStringLiteral("unknown");
}

QString toString(VpnErrorCode code) {
    // Example: sessionExpired gives "VpnErrorCode.sessionExpired".
    return QStringLiteral("VpnErrorCode.") + vpnErrorCodeName(code);
}

} // namespace tavo::vpn
