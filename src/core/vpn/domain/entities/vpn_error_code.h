#pragma once

#include <QString>

namespace tavo::vpn {

// Why the VPN engine failed; a VpnException made from an engine error carries the member name as code.
enum class VpnErrorCode {
    authFailed,
    connectionFailed,
    invalidConfig,
    networkError,
    permissionDenied,
    serverDisconnected,
    serviceUnavailable,
    sessionExpired,
    timeout,
    unknown,
    userCancelled,
};

// The member name ("sessionExpired").
QString vpnErrorCodeName(VpnErrorCode code);
// "VpnErrorCode." + member name.
QString toString(VpnErrorCode code);

} // namespace tavo::vpn
