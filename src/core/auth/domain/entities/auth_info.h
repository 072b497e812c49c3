#pragma once

#include "core/auth/domain/enums/trust_level.h"
#include "shared/entities/utc_instant.h"

#include <QString>

#include <optional>

namespace tavo {

// The sign-in record: the tokens, their expiry and the device's trust level. Its text form
// never shows the tokens.
struct AuthInfo {
    QString accessToken;
    QString refreshToken;
    TrustLevel trustLevel = TrustLevel::unknown;
    UtcInstant expiresAt;
    UtcInstant refreshExpiresAt;
    bool needBinding = false;
    QString tempToken;
    QString openid;

    // A token is held and the device is not known to be untrusted (unknown counts as trusted).
    bool isAuthenticated() const { return !accessToken.isEmpty() && trustLevel != TrustLevel::untrusted; }
    bool isRefreshTokenExpired() const { return UtcInstant::now() > refreshExpiresAt; }
    bool hasValidRefreshToken() const { return !refreshToken.isEmpty() && !isRefreshTokenExpired(); }

    struct Changes {
        std::optional<QString> accessToken;
        std::optional<UtcInstant> expiresAt;
        std::optional<UtcInstant> refreshExpiresAt;
        std::optional<QString> refreshToken;
        std::optional<TrustLevel> trustLevel;
    };
    // needBinding, tempToken and openid are always kept.
    AuthInfo copyWith(const Changes& changes) const;

    QString toString() const;
    bool operator==(const AuthInfo&) const = default;
};

} // namespace tavo
