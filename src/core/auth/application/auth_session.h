#pragma once

#include "core/auth/domain/entities/auth_info.h"
#include "core/auth/domain/enums/remote_logout.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavo {

// What the interceptors and the call options need of the authentication state: the record it
// holds now (carried along through loading and failure) and its refresh and sign-out actions.
class AuthSession {
public:
    virtual ~AuthSession() = default;
    virtual std::optional<AuthInfo> currentAuthInfo() const = 0;
    // Fails with the refresh's failure, which the state shows as well.
    virtual QCoro::Task<void> refreshToken() = 0;
    virtual QCoro::Task<void> logout(RemoteLogout remote) = 0;
};

} // namespace tavo
