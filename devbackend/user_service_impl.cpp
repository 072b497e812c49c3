/*
 * Serves the signed-in user's profile and password change, both inside RpcStatus::guarded after a
 * trustedDevice admission. The profile copies the admitted UserRecord field by field into the
 * response. The password change checks the old password, then the new length, then that the new
 * password differs. It stores the new hash and then revokes every other session of the account.
 * invalidPassword turns a failed check into INVALID_ARGUMENT.
 */
#include "user_service_impl.h"

#include "backend_log.h"
#include "backend_store.h"
#include "password_hasher.h"
#include "proto_time.h"
#include "rpc_status.h"
#include "session_guard.h"
#include "token_service.h"

namespace tavo::devbackend {

namespace {

// The reason doubles as the English message, and the localized text is used both as the
// LocalizedMessage and as the field's BadRequest description.
grpc::Status invalidPassword(const char* reason, const char* field, const QString& localized) {
    return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, reason, reason, localized,
                            {RpcStatus::badRequest(field, localized)});
}

} // namespace

UserServiceImpl::UserServiceImpl(BackendCore& core) : core_(core) {}

grpc::Status UserServiceImpl::GetMyProfile(grpc::ServerContext* context, const user::GetMyProfileRequest*,
                                           user::GetMyProfileResponse* response) {
    return RpcStatus::guarded(core_, context, "/user.UserService/GetMyProfile", [&] {
        const SessionGuard::Admission admission = core_.guard.admit(*context, SessionGuard::Need::trustedDevice);
        if (!admission.admitted())
            return admission.status;
        // The user comes from the admission, so the profile reflects the store as read during
        // admit().
        const UserRecord& u = admission.user;
        response->set_username(u.username.toStdString());
        response->set_email(u.email.toStdString());
        response->set_phone(u.phone.toStdString());
        // The expiry field is left unset for accounts that never expire.
        if (u.expiresAt)
            ProtoTime::fill(response->mutable_user_expires_at(), *u.expiresAt);
        response->set_is_wechat_bound(u.isWechatBound);
        response->set_customer_number(u.customerNumber.toStdString());
        response->set_group_id(u.groupId.toStdString());
        response->set_group_name(u.groupName.toStdString());
        response->set_is_enabled(u.isEnabled);
        response->set_phone_country_code(u.phoneCountryCode.toStdString());
        return grpc::Status::OK;
    });
}

grpc::Status UserServiceImpl::ChangeMyPassword(grpc::ServerContext* context,
                                               const user::ChangeMyPasswordRequest* request,
                                               user::ChangeMyPasswordResponse*) {
    return RpcStatus::guarded(core_, context, "/user.UserService/ChangeMyPassword", [&] {
        const SessionGuard::Admission admission = core_.guard.admit(*context, SessionGuard::Need::trustedDevice);
        if (!admission.admitted())
            return admission.status;
        const QString oldPassword = QString::fromStdString(request->old_password());
        const QString newPassword = QString::fromStdString(request->new_password());
        // The old password is verified first, so a wrong old password is reported even when the
        // new one is also invalid.
        if (!PasswordHasher::verify(oldPassword, admission.user.passwordHash))
            return invalidPassword("OLD_PASSWORD_INCORRECT", "old_password", QStringLiteral("旧密码错误"));
        // Both bounds are inclusive and count UTF-16 code units: 5 characters fail, 6 and 20 pass,
        // and 21 fail.
        if (newPassword.size() < kMinPasswordLength || newPassword.size() > kMaxPasswordLength)
            return invalidPassword("NEW_PASSWORD_LENGTH", "new_password", QStringLiteral("新密码需为6-20位"));
        if (newPassword == oldPassword)
            return invalidPassword("NEW_PASSWORD_UNCHANGED", "new_password", QStringLiteral("新密码不能与旧密码相同"));

        // The new hash is stored before other sessions are revoked.
        core_.store.setPasswordHash(admission.user.id, PasswordHasher::hash(newPassword));
        // Other sessions of the account end; the one that changed the password goes on.
        core_.tokens.revokeUser(admission.user.id, admission.session.accessToken);
        core_.log.info(QStringLiteral("password changed: %1 (other sessions signed out)").arg(admission.user.username));
        return grpc::Status::OK;
    });
}

} // namespace tavo::devbackend
