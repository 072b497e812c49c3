/*
 * Converts the backend's login, device-trust and refresh responses into the app's sign-in record.
 * The five token fields are filled by one shared template, so the three response types are mapped
 * the same way. Only the login mapping also copies the binding flag, temporary token and openid.
 * The other two mappings leave those at their defaults: false and empty strings.
 */
#include "core/auth/data/mappers/auth_info_mapper.h"

#include "types/enums.pb.h"

namespace tavo {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Works with any response type that has the access_token, refresh_token, trust_level, expires_at
// and refresh_expires_at accessors. Fields it does not set keep the AuthInfo defaults.
template <typename Response>
AuthInfo tokensOf(const Response& response) {
    AuthInfo info;
    info.accessToken = text(response.access_token());
    info.refreshToken = text(response.refresh_token());
    info.trustLevel = AuthInfoMapper::trustLevelOf(response.trust_level());
    info.expiresAt = AuthInfoMapper::instantOf(response.expires_at());
    info.refreshExpiresAt = AuthInfoMapper::instantOf(response.refresh_expires_at());
    return info;
}

} // namespace

// Takes a plain int, not the enum type, so a value the client does not know, such as one added by
// a newer backend, lands in the default branch as unknown instead of failing.
TrustLevel AuthInfoMapper::trustLevelOf(int wireValue) {
    switch (wireValue) {
    case types::UNTRUSTED:
        return TrustLevel::untrusted;
    case types::TRUSTED:
        return TrustLevel::trusted;
    default:
        return TrustLevel::unknown;
    }
}

UtcInstant AuthInfoMapper::instantOf(const google::protobuf::Timestamp& timestamp) {
    return UtcInstant::fromTimestamp(timestamp.seconds(), timestamp.nanos());
}

// The shared token fields come first; the login-only fields are then set on the same record.
AuthInfo AuthInfoMapper::toEntity(const auth::LoginResponse& response) {
    AuthInfo info = tokensOf(response);
    info.needBinding = response.need_binding();
    info.tempToken = text(response.temp_token());
    info.openid = text(response.openid());
    return info;
}

AuthInfo VerifyDeviceTrustResponseMapper::toEntity(const auth::VerifyDeviceTrustResponse& response) {
    return tokensOf(response);
}

AuthInfo RefreshTokenInfoMapper::toEntity(const auth::RefreshTokenResponse& response) {
    return tokensOf(response);
}

} // namespace tavo
