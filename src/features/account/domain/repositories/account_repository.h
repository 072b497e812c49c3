#pragma once

#include "features/account/domain/entities/account_info.h"

#include <qcoro/qcorotask.h>

namespace tavo {

// The signed-in user's profile and password at the backend.
class AccountRepository {
public:
    virtual ~AccountRepository() = default;
    virtual QCoro::Task<AccountInfo> getMyProfile() = 0;
    virtual QCoro::Task<void> changeMyPassword(QString oldPassword, QString newPassword) = 0;
};

} // namespace tavo
