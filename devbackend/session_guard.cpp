/*
 * Decides whether a call may go ahead for a signed-in user and builds an Admission holding the
 * status and whatever was found. admit() checks in this order: the token is present, then known,
 * then unexpired, then bound to the calling device, then its user still exists, then the account
 * is usable, then the device is trusted. It stops at the first failure. Token and session failures
 * give UNAUTHENTICATED; account and trust failures give PERMISSION_DENIED. The Need value decides
 * how many of the later checks apply.
 */
#include "session_guard.h"

#include "backend_store.h"
#include "rpc_status.h"
#include "token_service.h"

#include <grpcpp/server_context.h>

namespace tavo::devbackend {

namespace {

// Returns an empty string when the header is missing or uses another scheme; the scheme match
// ignores case and whitespace is trimmed. For example, "  Bearer abc " yields "abc", while a bare
// "Bearer" trims to text without the trailing space and yields empty.
QString bearerToken(const grpc::ServerContext& context) {
    const auto& metadata = context.client_metadata();
    const auto found = metadata.find("authorization");
    if (found == metadata.end())
        return {};
    const QString value =
        QString::fromUtf8(found->second.data(), static_cast<qsizetype>(found->second.size())).trimmed();
    static const QLatin1String kScheme("bearer ");
    if (!value.startsWith(kScheme, Qt::CaseInsensitive))
        return {};
    return value.mid(kScheme.size()).trimmed();
}

grpc::Status unauthenticated(const char* reason, const std::string& message, const QString& localized) {
    return RpcStatus::error(grpc::StatusCode::UNAUTHENTICATED, reason, message, localized);
}

} // namespace

SessionGuard::SessionGuard(TokenService& tokens, BackendStore& store) : tokens_(tokens), store_(store) {}

SessionGuard::Admission SessionGuard::admit(const grpc::ServerContext& context, Need need) const {
    Admission admission;
    // The device is filled in before any check, so a refused Admission still carries it.
    admission.device = CallerDevice::fromContext(context);

    const QString token = bearerToken(context);
    if (token.isEmpty()) {
        admission.status = unauthenticated("TOKEN_MISSING", "missing bearer token", QStringLiteral("请先登录"));
        return admission;
    }
    const TokenService::Lookup lookup = tokens_.checkAccessToken(token);
    // The token is non-empty at this point, so `unknown` means it was never issued or has already
    // been revoked or rotated away.
    if (lookup.check == TokenService::Check::unknown) {
        admission.status =
            unauthenticated("TOKEN_INVALID", "unknown access token", QStringLiteral("登录状态已失效，请重新登录"));
        return admission;
    }
    // An expired token is refused except for sign-out, which passes on to the checks below.
    if (lookup.check == TokenService::Check::expired && need != Need::anyDeviceExpiredTokenToo) {
        admission.status =
            unauthenticated("TOKEN_EXPIRED", "access token expired", QStringLiteral("登录已过期，请重新登录"));
        return admission;
    }
    // The check is valid or expired here, and checkAccessToken sets the session in both cases.
    admission.session = *lookup.session;
    if (admission.device.deviceId != admission.session.deviceId) {
        admission.status = unauthenticated("TOKEN_DEVICE_MISMATCH", "token belongs to another device",
                                           QStringLiteral("登录状态与当前设备不符，请重新登录"));
        return admission;
    }
    // A user deleted after the session was issued is reported with the same TOKEN_INVALID reason
    // as an unknown token.
    const std::optional<UserRecord> user = store_.findUserById(admission.session.userId);
    if (!user) {
        admission.status =
            unauthenticated("TOKEN_INVALID", "account no longer exists", QStringLiteral("登录状态已失效，请重新登录"));
        return admission;
    }
    admission.user = *user;
    // Sign-out skips the account and trust checks, so a disabled or expired account can still end
    // its session.
    if (need == Need::anyDeviceExpiredTokenToo)
        return admission;
    admission.status = checkAccount(admission.user);
    if (!admission.admitted())
        return admission;
    // Trust is checked last, so an untrusted device on a disabled account gets USER_DISABLED
    // rather than DEVICE_UNTRUSTED.
    if (need == Need::trustedDevice && admission.session.trust != BackendSession::Trust::trusted)
        admission.status = RpcStatus::error(grpc::StatusCode::PERMISSION_DENIED, "DEVICE_UNTRUSTED",
                                            "device not trusted", QStringLiteral("当前设备未受信任，请先完成设备验证"));
    return admission;
}

grpc::Status SessionGuard::checkAccount(const UserRecord& user) {
    if (!user.isEnabled)
        return RpcStatus::error(grpc::StatusCode::PERMISSION_DENIED, "USER_DISABLED", "account disabled",
                                QStringLiteral("账号已停用，请联系管理员"));
    // A missing expiresAt means the account never expires. The comparison is strict, so the
    // account still works at exactly its expiry instant.
    if (user.expiresAt && QDateTime::currentDateTimeUtc() > *user.expiresAt)
        return RpcStatus::error(grpc::StatusCode::PERMISSION_DENIED, "USER_EXPIRED", "account expired",
                                QStringLiteral("账号已过期，请联系管理员"));
    return grpc::Status::OK;
}

} // namespace tavo::devbackend
