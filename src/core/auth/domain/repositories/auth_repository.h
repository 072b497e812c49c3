#pragma once

#include "core/auth/domain/entities/auth_info.h"
#include "core/auth/domain/enums/remote_logout.h"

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
    // Forgets the stored record; tells the backend first unless `remote` says not to.
    virtual QCoro::Task<void> logout(RemoteLogout remote) = 0;
};

} // namespace tavo
