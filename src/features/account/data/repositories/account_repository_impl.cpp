/*
 * Backs the account repository with UserService calls, each wrapped in runGuard under an action
 * label, and maps the profile reply into AccountInfo.
 */
#include "features/account/data/repositories/account_repository_impl.h"

#include "core/network/grpc/clients/user_service_client.h"
#include "features/account/data/mappers/account_info_mapper.h"

namespace tavo {

AccountRepositoryImpl::AccountRepositoryImpl(UserServiceClient& client, const GrpcErrorMapper& errorMapper)
    : RepositoryGuardMixin(&errorMapper), client_(client) {}

QCoro::Task<AccountInfo> AccountRepositoryImpl::getMyProfile() {
    auto fetch = [this]() -> QCoro::Task<AccountInfo> {
        // The profile request carries no fields, so a default message is sent.
        co_return AccountInfoMapper::toEntity(co_await client_.getMyProfile({}));
    };
    co_return co_await runGuard<AccountInfo>(QStringLiteral("获取用户信息"), fetch);
}

QCoro::Task<void> AccountRepositoryImpl::changeMyPassword(QString oldPassword, QString newPassword) {
    auto change = [this, oldPassword, newPassword]() -> QCoro::Task<void> {
        user::ChangeMyPasswordRequest request;
        // Both passwords are converted to UTF-8 as given, with no trimming here.
        request.set_old_password(oldPassword.toStdString());
        request.set_new_password(newPassword.toStdString());
        co_await client_.changeMyPassword(std::move(request));
    };
    co_await runGuard<void>(QStringLiteral("修改密码"), change);
}

} // namespace tavo
