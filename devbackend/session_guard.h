#pragma once

#include "backend_records.h"
#include "backend_session.h"
#include "caller_device.h"

#include <grpcpp/support/status.h>

namespace grpc {
class ServerContext;
}

namespace tavo::devbackend {

class BackendStore;
class TokenService;

// Admits a call on behalf of a signed-in user: reads the "authorization" bearer token, checks the
// session (known, not expired, opened on the calling device), the account (enabled, not
// expired) and, where the method needs it, that the device is trusted.
class SessionGuard {
public:
    enum class Need {
        trustedDevice,            // everything that reaches the account's resources
        anyDevice,                // the device-verification methods
        anyDeviceExpiredTokenToo, // signing out also works with an expired access token
    };

    struct Admission {
        grpc::Status status; // OK when admitted
        BackendSession session;
        UserRecord user;
        CallerDevice device;

        bool admitted() const { return status.ok(); }
    };

    SessionGuard(TokenService& tokens, BackendStore& store);

    Admission admit(const grpc::ServerContext& context, Need need) const;
    // The account checks alone (sign-in and refresh): OK, or PERMISSION_DENIED with the reason.
    static grpc::Status checkAccount(const UserRecord& user);

private:
    TokenService& tokens_;
    BackendStore& store_;
};

} // namespace tavo::devbackend
