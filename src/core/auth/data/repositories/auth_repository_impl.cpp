/*
 * Carries out each authentication call to the backend and keeps the keychain record in step with
 * the result. Every remote exchange runs inside runGuard under a label, which gives all calls the
 * same failure path. Sign-in calls use the public call options. Device-trust, MFA and sign-out
 * calls use the auth options, which carry the current token. Successful logins and device
 * verification save the record and the device id before returning, so the caller only gets a
 * record that has been stored. A refresh merges the new tokens into the caller's record, and
 * sign-out clears the record locally whatever the backend says.
 */
#include "core/auth/data/repositories/auth_repository_impl.h"

#include "core/auth/data/datasources/auth_local_datasource.h"
#include "core/auth/data/mappers/auth_info_mapper.h"
#include "core/device/device_info_service.h"
#include "core/logging/app_logger.h"
#include "core/network/grpc/clients/auth_service_client.h"
#include "core/network/grpc/options/call_options_service.h"
#include "shared/exceptions/failure_text.h"

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("AuthRepositoryImpl"));
}

// Protobuf string fields take std::string; toStdString produces UTF-8.
std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

AuthRepositoryImpl::AuthRepositoryImpl(AuthServiceClient& client, AuthLocalDataSource& local,
                                       DeviceInfoService& deviceInfo, const CallOptionsService& callOptions,
                                       const GrpcErrorMapper& errorMapper)
    : RepositoryGuardMixin(&errorMapper), client_(client), local_(local), deviceInfo_(deviceInfo),
      callOptions_(callOptions) {}

// The lambda captures by reference, which holds because it is awaited before this coroutine's
// by-value parameters go out of scope.
QCoro::Task<AuthInfo> AuthRepositoryImpl::loginWithPassword(QString identifier, QString password) {
    co_return co_await runGuard<AuthInfo>(QStringLiteral("密码登录"), [&]() -> QCoro::Task<AuthInfo> {
        auth::LoginWithPasswordRequest request;
        request.set_username(utf8(identifier));
        request.set_password(utf8(password));
        const AuthInfo info =
            AuthInfoMapper::toEntity(co_await client_.loginWithPassword(request, callOptions_.publicCallOptions()));
        // Saving happens inside the guard, so a keychain failure fails the login the same way a
        // backend error does.
        co_await _saveAuthInfoToLocal(info);
        co_return info;
    });
}

QCoro::Task<AuthInfo> AuthRepositoryImpl::loginWithOtp(QString identifier, QString otpCode) {
    co_return co_await runGuard<AuthInfo>(QStringLiteral("OTP登录"), [&]() -> QCoro::Task<AuthInfo> {
        auth::LoginWithOTPRequest request;
        request.set_identifier(utf8(identifier));
        request.set_otp_code(utf8(otpCode));
        const AuthInfo info =
            AuthInfoMapper::toEntity(co_await client_.loginWithOTP(request, callOptions_.publicCallOptions()));
        co_await _saveAuthInfoToLocal(info);
        co_return info;
    });
}

QCoro::Task<std::optional<QString>> AuthRepositoryImpl::requestLoginOtpByPhone(QString countryCode, QString phone) {
    co_return co_await runGuard<std::optional<QString>>(
        QStringLiteral("请求手机验证码"), [&]() -> QCoro::Task<std::optional<QString>> {
            auth::RequestLoginOTPByPhoneRequest request;
            request.set_phone(utf8(phone));
            request.set_country_code(utf8(countryCode));
            const auto response = co_await client_.requestLoginOTPByPhone(request, callOptions_.publicCallOptions());
            // An empty masked value means the backend sent none, and the caller gets none instead
            // of an empty string.
            if (response.masked_phone().empty())
                co_return std::nullopt;
            co_return QString::fromStdString(response.masked_phone());
        });
}

QCoro::Task<std::optional<QString>> AuthRepositoryImpl::requestLoginOtpByEmail(QString email) {
    co_return co_await runGuard<std::optional<QString>>(
        QStringLiteral("请求邮箱验证码"), [&]() -> QCoro::Task<std::optional<QString>> {
            auth::RequestLoginOTPByEmailRequest request;
            request.set_email(utf8(email));
            const auto response = co_await client_.requestLoginOTPByEmail(request, callOptions_.publicCallOptions());
            if (response.masked_email().empty())
                co_return std::nullopt;
            co_return QString::fromStdString(response.masked_email());
        });
}

QCoro::Task<void> AuthRepositoryImpl::requestDeviceTrustOtpByPhone() {
    co_await runGuard<void>(QStringLiteral("发送手机验证码"), [&]() -> QCoro::Task<void> {
        // Sends an empty request; the auth options identify the account whose phone receives the
        // code.
        co_await client_.requestDeviceTrustOTPByPhone({}, callOptions_.authCallOptions());
    });
}

QCoro::Task<void> AuthRepositoryImpl::requestDeviceTrustOtpByEmail() {
    co_await runGuard<void>(QStringLiteral("发送邮箱验证码"), [&]() -> QCoro::Task<void> {
        co_await client_.requestDeviceTrustOTPByEmail({}, callOptions_.authCallOptions());
    });
}

// The mapped record has needBinding false and no temporary token or openid, and that record is
// what gets stored.
QCoro::Task<AuthInfo> AuthRepositoryImpl::verifyDeviceTrust(QString otpCode) {
    co_return co_await runGuard<AuthInfo>(QStringLiteral("验证设备"), [&]() -> QCoro::Task<AuthInfo> {
        auth::VerifyDeviceTrustRequest request;
        request.set_otp_code(utf8(otpCode));
        const AuthInfo info = VerifyDeviceTrustResponseMapper::toEntity(
            co_await client_.verifyDeviceTrust(request, callOptions_.authCallOptions()));
        co_await _saveAuthInfoToLocal(info);
        co_return info;
    });
}

QCoro::Task<QList<auth::MFAMethodInfo>> AuthRepositoryImpl::listSupportedMfaMethods() {
    co_return co_await runGuard<QList<auth::MFAMethodInfo>>(
        QStringLiteral("查询 MFA 方法"), [&]() -> QCoro::Task<QList<auth::MFAMethodInfo>> {
            const auto response = co_await client_.listSupportedMFAMethods({}, callOptions_.authCallOptions());
            // Copies the repeated protobuf field into a QList in backend order; an empty response
            // gives an empty list.
            co_return QList<auth::MFAMethodInfo>(response.methods().cbegin(), response.methods().cend());
        });
}

QCoro::Task<AuthInfo> AuthRepositoryImpl::refreshToken(AuthInfo current) {
    const AuthInfo refreshed = co_await runGuard<AuthInfo>(QStringLiteral("刷新令牌"), [&]() -> QCoro::Task<AuthInfo> {
        auth::RefreshTokenRequest request;
        request.set_refresh_token(utf8(current.refreshToken));
        co_return RefreshTokenInfoMapper::toEntity(
            co_await client_.refreshToken(request, callOptions_.publicCallOptions()));
    });
    // Only the five token fields are replaced, so needBinding, tempToken and openid carry over
    // from `current`. For example, a record with needBinding true keeps it after a refresh.
    const AuthInfo merged = current.copyWith({.accessToken = refreshed.accessToken,
                                              .expiresAt = refreshed.expiresAt,
                                              .refreshExpiresAt = refreshed.refreshExpiresAt,
                                              .refreshToken = refreshed.refreshToken,
                                              .trustLevel = refreshed.trustLevel});
    // Outside the guard: a keychain failure here reaches the caller as it is.
    co_await local_.saveAuthInfo(merged);
    co_return merged;
}

QCoro::Task<void> AuthRepositoryImpl::logout(RemoteLogout remote) {
    // Not awaited: the remote sign-out never delays or fails the local one. Its options are
    // read now, so it still carries the token that is about to be deleted.
    if (remote == RemoteLogout::send)
        remoteLogout();
    co_await runGuard<void>(QStringLiteral("localLogout"),
                            [&]() -> QCoro::Task<void> { co_await local_.clearAuthInfo(); });
}

// Nothing awaits this task, so every failure is caught and logged here; none can escape to a
// caller.
QCoro::Task<void> AuthRepositoryImpl::remoteLogout() {
    const CallOptions options = callOptions_.authCallOptions();
    try {
        co_await runGuard<void>(QStringLiteral("登出"),
                                [&]() -> QCoro::Task<void> { co_await client_.logout({}, options); });
        logger().info(QStringLiteral("Remote logout completed"));
    } catch (...) {
        logger().error(QStringLiteral("Remote logout failed"), failureText(std::current_exception()));
    }
}

// The record is written before the device id, and the device id is awaited before it is saved. A
// failure at either step stops the rest and comes out through the guard.
QCoro::Task<void> AuthRepositoryImpl::_saveAuthInfoToLocal(AuthInfo info) {
    co_await runGuard<void>(QStringLiteral("saveAuthInfoToLocal"), [&]() -> QCoro::Task<void> {
        co_await local_.saveAuthInfo(info);
        co_await local_.saveDeviceId(co_await deviceInfo_.getDeviceId());
    });
}

} // namespace tavo
