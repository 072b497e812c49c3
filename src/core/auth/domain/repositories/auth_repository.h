#pragma once

#include "core/auth/domain/entities/auth_info.h"

#include "auth/auth.pb.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tavo {

// Every authentication exchange with the backend, keeping the stored record in step.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;
    virtual QCoro::Task<AuthInfo> loginWithPassword(QString identifier, QString password) = 0;
    virtual QCoro::Task<AuthInfo> loginWithOtp(QString identifier, QString otpCode) = 0;
    virtual QCoro::Task<std::optional<QString>> requestLoginOtpByPhone(QString countryCode, QString phone) = 0;
    virtual QCoro::Task<std::optional<QString>> requestLoginOtpByEmail(QString email) = 0;
    virtual QCoro::Task<void> requestDeviceTrustOtpByPhone() = 0;
    virtual QCoro::Task<void> requestDeviceTrustOtpByEmail() = 0;
    virtual QCoro::Task<AuthInfo> verifyDeviceTrust(QString otpCode) = 0;
    virtual QCoro::Task<QList<auth::MFAMethodInfo>> listSupportedMfaMethods() = 0;
    virtual QCoro::Task<AuthInfo> refreshToken(AuthInfo current) = 0;
    virtual QCoro::Task<void> logout() = 0;
};

} // namespace tavo
