#pragma once

#include "core/auth/domain/entities/auth_info.h"

#include "auth/auth.pb.h"

namespace tavo {

// Backend messages to the sign-in record. Trust: UNTRUSTED → untrusted, TRUSTED → trusted,
// anything else → unknown; an absent timestamp reads as the epoch.
class AuthInfoMapper {
public:
    static AuthInfo toEntity(const auth::LoginResponse& response);
    static TrustLevel trustLevelOf(int wireValue);
    static UtcInstant instantOf(const google::protobuf::Timestamp& timestamp);
};

// needBinding false, no temporary token, no openid.
class VerifyDeviceTrustResponseMapper {
public:
    static AuthInfo toEntity(const auth::VerifyDeviceTrustResponse& response);
};

// needBinding false, no temporary token, no openid (the repository merges it into the record).
class RefreshTokenInfoMapper {
public:
    static AuthInfo toEntity(const auth::RefreshTokenResponse& response);
};

} // namespace tavo
