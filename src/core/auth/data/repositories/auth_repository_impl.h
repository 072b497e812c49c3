/*
 * Implements AuthRepository on top of the gRPC client, the keychain data source, the device-info
 * service and the call-option provider. All four are held by reference and not owned, so they must
 * outlive the repository. The error mapper is handed to the privately inherited guard mixin, which
 * supplies runGuard to every method.
 */
#pragma once

#include "core/auth/domain/repositories/auth_repository.h"
#include "shared/mixins/repository_guard_mixin.h"

namespace tavo {

class AuthLocalDataSource;
class AuthServiceClient;
class CallOptionsService;
class DeviceInfoService;

class AuthRepositoryImpl final : public AuthRepository, private RepositoryGuardMixin {
public:
    AuthRepositoryImpl(AuthServiceClient& client, AuthLocalDataSource& local, DeviceInfoService& deviceInfo,
                       const CallOptionsService& callOptions, const GrpcErrorMapper& errorMapper);

    QCoro::Task<AuthInfo> loginWithPassword(QString identifier, QString password) override;
    QCoro::Task<AuthInfo> loginWithOtp(QString identifier, QString otpCode) override;
    QCoro::Task<std::optional<QString>> requestLoginOtpByPhone(QString countryCode, QString phone) override;
    QCoro::Task<std::optional<QString>> requestLoginOtpByEmail(QString email) override;
    QCoro::Task<void> requestDeviceTrustOtpByPhone() override;
    QCoro::Task<void> requestDeviceTrustOtpByEmail() override;
    QCoro::Task<AuthInfo> verifyDeviceTrust(QString otpCode) override;
    QCoro::Task<QList<auth::MFAMethodInfo>> listSupportedMfaMethods() override;
    QCoro::Task<AuthInfo> refreshToken(AuthInfo current) override;
    QCoro::Task<void> logout(RemoteLogout remote) override;

private:
    // Stores the record and the current device id together; used after every call that returns a
    // new sign-in record except refresh.
    QCoro::Task<void> _saveAuthInfoToLocal(AuthInfo info);
    // Fire-and-forget sign-out on the backend; logs the outcome instead of throwing.
    QCoro::Task<void> remoteLogout();

    AuthServiceClient& client_;
    AuthLocalDataSource& local_;
    DeviceInfoService& deviceInfo_;
    const CallOptionsService& callOptions_;
};

} // namespace tavo
