/*
 * Serves the sign-in, device-trust, token-refresh and sign-out calls, each wrapped in
 * RpcStatus::guarded with its method path and working only through the shared BackendCore. A
 * password sign-in issues a trusted or untrusted session depending on whether the store already
 * trusts the device, while a code sign-in and VerifyDeviceTrust record the device as trusted and
 * issue a trusted session. Codes are kept by the OTP service under keys built here: "login:" plus
 * the identifier for sign-in, "trust:" plus user and device for device trust. A code is therefore
 * only accepted by the path that requested it. Refresh rotates the refresh token and decides trust
 * afresh each time.
 */
#include "auth_service_impl.h"

#include "backend_log.h"
#include "backend_store.h"
#include "caller_device.h"
#include "masking.h"
#include "password_hasher.h"
#include "proto_time.h"
#include "rpc_status.h"
#include "session_guard.h"
#include "token_service.h"

#include <grpcpp/server_context.h>

namespace tavo::devbackend {

namespace {

using Trust = BackendSession::Trust;

// Any value other than trusted maps to UNTRUSTED.
types::TrustLevel trustLevelOf(Trust trust) {
    return trust == Trust::trusted ? types::TRUSTED : types::UNTRUSTED;
}

// Used for the login, device-verification and refresh responses, which all carry these token
// fields; both expiry times are copied from the session as issued.
template <typename Response>
void fillTokens(Response* response, const BackendSession& session) {
    response->set_access_token(session.accessToken.toStdString());
    response->set_refresh_token(session.refreshToken.toStdString());
    response->set_trust_level(trustLevelOf(session.trust));
    ProtoTime::fill(response->mutable_expires_at(), session.accessExpiresAt);
    ProtoTime::fill(response->mutable_refresh_expires_at(), session.refreshExpiresAt);
}

// Trims surrounding whitespace, so a code typed as " 123456 " still matches the one issued.
QString text(const std::string& utf8) {
    return QString::fromStdString(utf8).trimmed();
}

// Drops only hyphens and spaces, e.g. "138-0013 8000" becomes "13800138000"; other characters such
// as parentheses stay.
QString withoutSeparators(QString phone) {
    phone.remove(QLatin1Char('-'));
    phone.remove(QLatin1Char(' '));
    return phone;
}

// Codes for signing in are kept per identifier in the form LoginWithOTP receives it: the dial
// code followed by the number, or the e-mail address in lower case.
QString loginKey(const QString& identifier) {
    if (identifier.contains(QLatin1Char('@')))
        return QStringLiteral("login:") + identifier.toLower();
    return QStringLiteral("login:") + withoutSeparators(identifier);
}

// Binds a device-trust code to one user and one device, so a code requested from one session's
// device is checked only for that pair.
QString trustKey(const BackendSession& session) {
    return QStringLiteral("trust:") + session.userId + QLatin1Char(':') + session.deviceId;
}

const char* channelName(bool sms) {
    return sms ? "sms" : "email";
}

// Returned first by the sign-in calls because sessions and trust records are keyed by device id.
grpc::Status missingDevice() {
    return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "DEVICE_ID_MISSING", "device-id metadata missing",
                            QStringLiteral("缺少设备标识"),
                            {RpcStatus::badRequest("device-id", QStringLiteral("每个请求都需要携带设备标识"))});
}

grpc::Status invalidCredentials() {
    return RpcStatus::error(grpc::StatusCode::UNAUTHENTICATED, "INVALID_CREDENTIALS", "wrong user name or password",
                            QStringLiteral("账号或密码错误"));
}

// Checking a password against this when the account does not exist costs the same time as a
// real check, so the answer time does not tell which accounts exist.
const QString& decoyHash() {
    // A function-local static: the hash is computed once, on the first call, and reused
    // afterwards.
    static const QString hash = PasswordHasher::hash(QStringLiteral("decoy"));
    return hash;
}

} // namespace

// Keeps only a reference; the core must outlive this service.
AuthServiceImpl::AuthServiceImpl(BackendCore& core) : core_(core) {}

grpc::Status AuthServiceImpl::LoginWithPassword(grpc::ServerContext* context,
                                                const auth::LoginWithPasswordRequest* request,
                                                auth::LoginResponse* response) {
    return RpcStatus::guarded(core_, context, "/auth.AuthService/LoginWithPassword", [&] {
        // The device identity comes from the call metadata, not from the request body.
        const CallerDevice device = CallerDevice::fromContext(*context);
        if (device.deviceId.isEmpty())
            return missingDevice();
        const QString username = text(request->username());
        // The password is not trimmed: it is checked exactly as sent, spaces included.
        const QString password = QString::fromStdString(request->password());
        if (username.isEmpty() || password.isEmpty())
            return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "CREDENTIALS_MISSING",
                                    "user name and password required", QStringLiteral("请输入账号和密码"));

        const std::optional<UserRecord> user = core_.store.findUserByLogin(username);
        // Verification runs before the existence test is acted on, so a missing account costs the
        // same work as a wrong password.
        const bool passwordMatches = PasswordHasher::verify(password, user ? user->passwordHash : decoyHash());
        // An unknown account and a wrong password get the same status and the same log line.
        if (!user || !passwordMatches) {
            core_.log.info(QStringLiteral("password sign-in refused for \"%1\"").arg(username));
            return invalidCredentials();
        }
        // Account state is judged only after the password matched, so a refusal for account state
        // is given only to a caller who knew the password.
        if (const grpc::Status account = SessionGuard::checkAccount(*user); !account.ok())
            return account;

        // An untrusted device still gets a session, but an UNTRUSTED one that has to go through
        // the device-trust calls.
        const bool trusted = core_.store.isTrustedDevice(user->id, device.deviceId);
        const BackendSession session =
            core_.tokens.issue(user->id, device.deviceId, trusted ? Trust::trusted : Trust::untrusted);
        // Only a device the store already trusts gets its last-seen data updated here.
        if (trusted)
            core_.store.recordDeviceSeen(user->id, device, QDateTime::currentDateTimeUtc());
        fillTokens(response, session);
        core_.log.info(
            QStringLiteral("password sign-in: %1 on device %2 (%3)")
                .arg(user->username, device.deviceId,
                     trusted ? QStringLiteral("trusted") : QStringLiteral("untrusted, device verification needed")));
        return grpc::Status::OK;
    });
}

grpc::Status AuthServiceImpl::LoginWithOTP(grpc::ServerContext* context, const auth::LoginWithOTPRequest* request,
                                           auth::LoginResponse* response) {
    // Sign-in by a code obtained through RequestLoginOTPByPhone or RequestLoginOTPByEmail.
    return RpcStatus::guarded(core_, context, "/auth.AuthService/LoginWithOTP", [&] {
        const CallerDevice device = CallerDevice::fromContext(*context);
        if (device.deviceId.isEmpty())
            return missingDevice();
        const QString identifier = text(request->identifier());
        const QString code = text(request->otp_code());
        if (identifier.isEmpty() || code.isEmpty())
            return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "OTP_MISSING", "identifier and code required",
                                    QStringLiteral("请输入账号和验证码"));

        // The code is checked before the account is looked up, so a wrong code gets the same
        // answer whether or not the identifier belongs to an account. The key must match the one
        // built when the code was requested.
        const OtpService::Verdict verdict = core_.otp.verify(loginKey(identifier), code);
        if (verdict != OtpService::Verdict::accepted)
            return _codeFailure(verdict);
        const std::optional<UserRecord> user = core_.store.findUserByLogin(identifier);
        if (!user) // a code was "sent" to an address no account has: answer as for a wrong code
            return _codeFailure(OtpService::Verdict::wrongCode);
        if (const grpc::Status account = SessionGuard::checkAccount(*user); !account.ok())
            return account;

        // Proving control of the phone or mailbox is taken as enough to trust the device, so trust
        // is recorded before the trusted session is issued.
        core_.store.trustDevice(user->id, device, QDateTime::currentDateTimeUtc());
        const BackendSession session = core_.tokens.issue(user->id, device.deviceId, Trust::trusted);
        fillTokens(response, session);
        core_.log.info(
            QStringLiteral("code sign-in: %1 on device %2 (device now trusted)").arg(user->username, device.deviceId));
        return grpc::Status::OK;
    });
}

grpc::Status AuthServiceImpl::RequestLoginOTPByPhone(grpc::ServerContext* context,
                                                     const auth::RequestLoginOTPByPhoneRequest* request,
                                                     auth::RequestLoginOTPByPhoneResponse* response) {
    return RpcStatus::guarded(core_, context, "/auth.AuthService/RequestLoginOTPByPhone", [&] {
        // Trimming and separator removal come before the emptiness test, so a phone made only of
        // spaces and hyphens is refused as missing.
        const QString phone = withoutSeparators(text(request->phone()));
        const QString countryCode = text(request->country_code());
        if (phone.isEmpty())
            return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "PHONE_MISSING", "phone required",
                                    QStringLiteral("请输入手机号码"),
                                    {RpcStatus::badRequest("phone", QStringLiteral("不能为空"))});
        // Only the leading '+' is checked; the digits after it are not.
        if (!countryCode.startsWith(QLatin1Char('+')))
            return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "COUNTRY_CODE_INVALID",
                                    "dial code must start with +", QStringLiteral("国家或地区代码无效"),
                                    {RpcStatus::badRequest("country_code", QStringLiteral("需以 + 开头"))});
        // Whether an account exists decides only whether the code is reported; the caller gets the
        // same answer either way.
        const bool known = core_.store.findUserByPhone(countryCode, phone).has_value();
        // Key and destination join dial code and number with no separator, the form LoginWithOTP
        // rebuilds from its identifier.
        const grpc::Status status =
            _requestLoginCode(loginKey(countryCode + phone), countryCode + phone, Channel::sms, known);
        // The masked number is set only on success and masks the number without its dial code.
        if (status.ok())
            response->set_masked_phone(Masking::phone(phone).toStdString());
        return status;
    });
}

grpc::Status AuthServiceImpl::RequestLoginOTPByEmail(grpc::ServerContext* context,
                                                     const auth::RequestLoginOTPByEmailRequest* request,
                                                     auth::RequestLoginOTPByEmailResponse* response) {
    return RpcStatus::guarded(core_, context, "/auth.AuthService/RequestLoginOTPByEmail", [&] {
        const QString email = text(request->email());
        // The only address check is the presence of an '@'.
        if (!email.contains(QLatin1Char('@')))
            return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "EMAIL_INVALID", "e-mail address required",
                                    QStringLiteral("邮箱地址无效"),
                                    {RpcStatus::badRequest("email", QStringLiteral("需为邮箱地址"))});
        const bool known = core_.store.findUserByEmail(email).has_value();
        // loginKey lower-cases the address itself; the lower-cased copy here is only the
        // destination shown in the log, while the mask uses the address as typed.
        const grpc::Status status = _requestLoginCode(loginKey(email), email.toLower(), Channel::email, known);
        if (status.ok())
            response->set_masked_email(Masking::email(email).toStdString());
        return status;
    });
}

grpc::Status AuthServiceImpl::RequestDeviceTrustOTPByPhone(grpc::ServerContext* context,
                                                           const auth::RequestDeviceTrustOTPByPhoneRequest*,
                                                           auth::RequestDeviceTrustOTPByPhoneResponse*) {
    // The request carries no fields: the destination is the contact bound to the signed-in
    // account.
    return RpcStatus::guarded(core_, context, "/auth.AuthService/RequestDeviceTrustOTPByPhone",
                              [&] { return _requestDeviceTrustCode(*context, Channel::sms); });
}

grpc::Status AuthServiceImpl::RequestDeviceTrustOTPByEmail(grpc::ServerContext* context,
                                                           const auth::RequestDeviceTrustOTPByEmailRequest*,
                                                           auth::RequestDeviceTrustOTPByEmailResponse*) {
    return RpcStatus::guarded(core_, context, "/auth.AuthService/RequestDeviceTrustOTPByEmail",
                              [&] { return _requestDeviceTrustCode(*context, Channel::email); });
}

grpc::Status AuthServiceImpl::VerifyDeviceTrust(grpc::ServerContext* context,
                                                const auth::VerifyDeviceTrustRequest* request,
                                                auth::VerifyDeviceTrustResponse* response) {
    return RpcStatus::guarded(core_, context, "/auth.AuthService/VerifyDeviceTrust", [&] {
        // anyDevice also admits untrusted sessions, which are the ones that need this call.
        const SessionGuard::Admission admission = core_.guard.admit(*context, SessionGuard::Need::anyDevice);
        if (!admission.admitted())
            return admission.status;
        const QString code = text(request->otp_code());
        if (code.isEmpty())
            return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "OTP_MISSING", "code required",
                                    QStringLiteral("请输入验证码"));
        // Same key as _requestDeviceTrustCode used, so only a code requested by this user on this
        // device matches.
        const OtpService::Verdict verdict = core_.otp.verify(trustKey(admission.session), code);
        if (verdict != OtpService::Verdict::accepted)
            return _codeFailure(verdict);

        // Trust is recorded first, then the untrusted access token that made this call is revoked
        // and a trusted session issued in its place.
        core_.store.trustDevice(admission.user.id, admission.device, QDateTime::currentDateTimeUtc());
        core_.tokens.revoke(admission.session.accessToken);
        const BackendSession session = core_.tokens.issue(admission.user.id, admission.device.deviceId, Trust::trusted);
        fillTokens(response, session);
        core_.log.info(QStringLiteral("device %1 of %2 verified and trusted")
                           .arg(admission.device.deviceId, admission.user.username));
        return grpc::Status::OK;
    });
}

grpc::Status AuthServiceImpl::ListSupportedMFAMethods(grpc::ServerContext* context,
                                                      const auth::ListSupportedMFAMethodsRequest*,
                                                      auth::ListSupportedMFAMethodsResponse* response) {
    return RpcStatus::guarded(core_, context, "/auth.AuthService/ListSupportedMFAMethods", [&] {
        const SessionGuard::Admission admission = core_.guard.admit(*context, SessionGuard::Need::anyDevice);
        if (!admission.admitted())
            return admission.status;
        // A method is listed only when its contact is bound, phone before e-mail; an account with
        // neither gets an empty list.
        if (!admission.user.phone.isEmpty()) {
            auth::MFAMethodInfo* method = response->add_methods();
            method->set_method_type("sms");
            method->set_masked_info(Masking::phone(admission.user.phone).toStdString());
        }
        if (!admission.user.email.isEmpty()) {
            auth::MFAMethodInfo* method = response->add_methods();
            method->set_method_type("email");
            method->set_masked_info(Masking::email(admission.user.email).toStdString());
        }
        return grpc::Status::OK;
    });
}

grpc::Status AuthServiceImpl::RefreshToken(grpc::ServerContext* context, const auth::RefreshTokenRequest* request,
                                           auth::RefreshTokenResponse* response) {
    return RpcStatus::guarded(core_, context, "/auth.AuthService/RefreshToken", [&] {
        const QString refreshToken = text(request->refresh_token());
        // Unknown and expired tokens are refused below; any other outcome carries the session that
        // is dereferenced next.
        const TokenService::Lookup lookup = core_.tokens.checkRefreshToken(refreshToken);
        if (lookup.check == TokenService::Check::unknown)
            return RpcStatus::error(grpc::StatusCode::UNAUTHENTICATED, "REFRESH_TOKEN_INVALID", "unknown refresh token",
                                    QStringLiteral("登录状态已失效，请重新登录"));
        if (lookup.check == TokenService::Check::expired)
            return RpcStatus::error(grpc::StatusCode::UNAUTHENTICATED, "REFRESH_TOKEN_EXPIRED", "refresh token expired",
                                    QStringLiteral("登录已过期，请重新登录"));
        const BackendSession& old = *lookup.session;
        const CallerDevice device = CallerDevice::fromContext(*context);
        // A refresh token is accepted only from the device it was issued to.
        if (device.deviceId != old.deviceId)
            return RpcStatus::error(grpc::StatusCode::UNAUTHENTICATED, "TOKEN_DEVICE_MISMATCH",
                                    "token belongs to another device",
                                    QStringLiteral("登录状态与当前设备不符，请重新登录"));
        const std::optional<UserRecord> user = core_.store.findUserById(old.userId);
        if (!user)
            return RpcStatus::error(grpc::StatusCode::UNAUTHENTICATED, "REFRESH_TOKEN_INVALID",
                                    "account no longer exists", QStringLiteral("登录状态已失效，请重新登录"));
        // A refused account also loses the old access token before the refusal is returned.
        if (const grpc::Status account = SessionGuard::checkAccount(*user); !account.ok()) {
            core_.tokens.revoke(old.accessToken);
            return account;
        }

        // The trust is decided again: the device may have been verified or removed meanwhile.
        const bool trusted = core_.store.isTrustedDevice(user->id, old.deviceId);
        // rotate consumes the given refresh token; rotated.session is used only after its check is
        // valid.
        const TokenService::Lookup rotated =
            core_.tokens.rotate(refreshToken, trusted ? Trust::trusted : Trust::untrusted);
        if (rotated.check != TokenService::Check::valid) // used up by a concurrent refresh
            return RpcStatus::error(grpc::StatusCode::UNAUTHENTICATED, "REFRESH_TOKEN_INVALID",
                                    "refresh token already used", QStringLiteral("登录状态已失效，请重新登录"));
        if (trusted)
            core_.store.recordDeviceSeen(user->id, device, QDateTime::currentDateTimeUtc());
        fillTokens(response, *rotated.session);
        core_.log.info(QStringLiteral("tokens refreshed: %1 on device %2").arg(user->username, old.deviceId));
        return grpc::Status::OK;
    });
}

grpc::Status AuthServiceImpl::Logout(grpc::ServerContext* context, const auth::LogoutRequest*, auth::LogoutResponse*) {
    return RpcStatus::guarded(core_, context, "/auth.AuthService/Logout", [&] {
        // Logout uses a looser admission than the other session calls in this file.
        const SessionGuard::Admission admission =
            core_.guard.admit(*context, SessionGuard::Need::anyDeviceExpiredTokenToo);
        if (!admission.admitted())
            return admission.status;
        // Only the access token is revoked here; what that means for the refresh token is up to
        // TokenService.
        core_.tokens.revoke(admission.session.accessToken);
        core_.log.info(
            QStringLiteral("signed out: %1 on device %2").arg(admission.user.username, admission.session.deviceId));
        return grpc::Status::OK;
    });
}

// Shared by the phone and e-mail code requests: the rate limit is applied first, account existence
// second.
grpc::Status AuthServiceImpl::_requestLoginCode(const QString& key, const QString& destination, Channel channel,
                                                bool knownAccount) {
    // Unknown numbers and addresses get the same answer as known ones (no account discovery);
    // their code is kept, but goes nowhere.
    const OtpService::Issued issued = core_.otp.issue(key);
    // The limit is per key and comes before the account check, so known and unknown identifiers
    // are limited alike; retryAfter goes both into the message and into the retry info.
    if (!issued.accepted)
        return RpcStatus::error(grpc::StatusCode::RESOURCE_EXHAUSTED, "OTP_TOO_FREQUENT", "code requested too often",
                                QStringLiteral("验证码发送过于频繁，请%1秒后再试").arg(issued.retryAfter.count()),
                                {RpcStatus::retryInfo(issued.retryAfter)});
    const bool sms = channel == Channel::sms;
    // An unknown account ends here with OK and only a log line; the issued code stays stored under
    // its key.
    if (!knownAccount) {
        core_.log.info(QStringLiteral("[%1] sign-in code requested for %2, which no account has: nothing sent")
                           .arg(QLatin1String(channelName(sms)), destination));
        return grpc::Status::OK;
    }
    // For a known account the code and its lifetime in whole seconds are written to the log, e.g.
    // a 300000 ms ttl shows as 300; this method delivers it nowhere else.
    core_.log.info(QStringLiteral("[%1] sign-in code for %2: %3 (valid %4 s)")
                       .arg(QLatin1String(channelName(sms)), destination, issued.code)
                       .arg(std::chrono::duration_cast<std::chrono::seconds>(core_.otp.ttl()).count()));
    return grpc::Status::OK;
}

grpc::Status AuthServiceImpl::_requestDeviceTrustCode(grpc::ServerContext& context, Channel channel) {
    const SessionGuard::Admission admission = core_.guard.admit(context, SessionGuard::Need::anyDevice);
    if (!admission.admitted())
        return admission.status;
    const bool sms = channel == Channel::sms;
    // The SMS destination is dial code plus number, but only the number decides whether a phone is
    // bound.
    const QString destination = sms ? admission.user.phoneCountryCode + admission.user.phone : admission.user.email;
    if ((sms ? admission.user.phone : admission.user.email).isEmpty())
        return RpcStatus::error(grpc::StatusCode::FAILED_PRECONDITION, sms ? "PHONE_NOT_BOUND" : "EMAIL_NOT_BOUND",
                                sms ? "account has no phone number" : "account has no e-mail address",
                                sms ? QStringLiteral("账号未绑定手机号") : QStringLiteral("账号未绑定邮箱"));

    // Same key VerifyDeviceTrust checks; a repeated request under it is subject to the OTP
    // service's rate limit.
    const OtpService::Issued issued = core_.otp.issue(trustKey(admission.session));
    if (!issued.accepted)
        return RpcStatus::error(grpc::StatusCode::RESOURCE_EXHAUSTED, "OTP_TOO_FREQUENT", "code requested too often",
                                QStringLiteral("验证码发送过于频繁，请%1秒后再试").arg(issued.retryAfter.count()),
                                {RpcStatus::retryInfo(issued.retryAfter)});
    core_.log.info(QStringLiteral("[%1] device-trust code for %2 (device %3) to %4: %5 (valid %6 s)")
                       .arg(QLatin1String(channelName(sms)), admission.user.username, admission.device.deviceId,
                            destination, issued.code)
                       .arg(std::chrono::duration_cast<std::chrono::seconds>(core_.otp.ttl()).count()));
    return grpc::Status::OK;
}

// Callers pass only non-accepted verdicts; accepted shares the wrong-code answer, and
// tooManyAttempts is the only RESOURCE_EXHAUSTED case.
grpc::Status AuthServiceImpl::_codeFailure(OtpService::Verdict verdict) {
    switch (verdict) {
    case OtpService::Verdict::expired:
        return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "OTP_EXPIRED", "code expired",
                                QStringLiteral("验证码已过期，请重新获取"));
    case OtpService::Verdict::notRequested:
        return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "OTP_NOT_REQUESTED", "no code requested",
                                QStringLiteral("请先获取验证码"));
    case OtpService::Verdict::tooManyAttempts:
        return RpcStatus::error(grpc::StatusCode::RESOURCE_EXHAUSTED, "OTP_ATTEMPTS_EXCEEDED", "too many wrong codes",
                                QStringLiteral("验证码错误次数过多，请重新获取"));
    case OtpService::Verdict::wrongCode:
    case OtpService::Verdict::accepted:
        break;
    }
    return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "OTP_INVALID", "wrong code",
                            QStringLiteral("验证码错误"));
}

} // namespace tavo::devbackend
