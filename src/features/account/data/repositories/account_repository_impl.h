#pragma once

#include "features/account/domain/repositories/account_repository.h"
#include "shared/mixins/repository_guard_mixin.h"

namespace tavo {

class UserServiceClient;

// The profile and the password change through the backend's UserService, on the authenticated client.
class AccountRepositoryImpl final : public AccountRepository, private RepositoryGuardMixin {
public:
    AccountRepositoryImpl(UserServiceClient& client, const GrpcErrorMapper& errorMapper);

    QCoro::Task<AccountInfo> getMyProfile() override;
    QCoro::Task<void> changeMyPassword(QString oldPassword, QString newPassword) override;

private:
    UserServiceClient& client_;
};

} // namespace tavo
