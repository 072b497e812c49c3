/*
 * Gives the sign-in record its partial-update and text forms. In copyWith, each set field in
 * Changes replaces the matching field and each unset field keeps the current value. So Changes
 * with only accessToken set changes that token alone. The text form prints trust and expiry dates
 * but no token.
 */
#include "core/auth/domain/entities/auth_info.h"

namespace tavo {

AuthInfo AuthInfo::copyWith(const Changes& changes) const {
    AuthInfo copy = *this;
    copy.accessToken = changes.accessToken.value_or(accessToken);
    copy.expiresAt = changes.expiresAt.value_or(expiresAt);
    copy.refreshExpiresAt = changes.refreshExpiresAt.value_or(refreshExpiresAt);
    copy.refreshToken = changes.refreshToken.value_or(refreshToken);
    copy.trustLevel = changes.trustLevel.value_or(trustLevel);
    return copy;
}

QString AuthInfo::toString() const {
    return QStringLiteral("AuthInfo(trustLevel: %1, expiresAt: %2, refreshExpiresAt: %3, needBinding: %4)")
        .arg(trustLevelName(trustLevel), expiresAt.toIso8601(), refreshExpiresAt.toIso8601(),
             needBinding ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace tavo
