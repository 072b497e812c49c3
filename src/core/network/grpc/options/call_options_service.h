#pragma once

#include "core/network/grpc/options/call_options.h"
#include "shared/entities/device_info.h"

#include <QString>

namespace tavo {

class AuthSession;

// The two call-option sets: `publicCallOptions` (the device metadata) and `authCallOptions`
// (the same, then "authorization" = "Bearer " + the access token of the record the
// authentication state holds, only when it holds one with a non-empty token). Both are read
// when a call starts, so each call carries what is current then.
class CallOptionsService {
public:
    CallOptionsService(const DeviceInfo& deviceInfo, const QString& acceptLanguage);

    void setDeviceInfo(const DeviceInfo& deviceInfo, const QString& acceptLanguage);
    // The authentication state is created after the clients; until then calls carry no token.
    void setAuthSession(const AuthSession* session) { session_ = session; }

    CallOptions publicCallOptions() const { return {base_, nullptr}; }
    CallOptions authCallOptions() const;

    // "device-id", "device-name", "device-model", "device-platform", "os-version", "user-agent",
    // "accept-language", in this order.
    static GrpcMetadata _buildBaseDeviceMetadata(const DeviceInfo& deviceInfo, const QString& acceptLanguage);

private:
    GrpcMetadata base_;
    const AuthSession* session_ = nullptr;
};

} // namespace tavo
