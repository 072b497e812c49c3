#pragma once

#include "features/account/domain/entities/account_info.h"

#include "user/user.pb.h"

namespace tavo {

// From the backend's profile message to the entity; the expiry only when the message carries one.
class AccountInfoMapper {
public:
    static AccountInfo toEntity(const user::GetMyProfileResponse& message);
};

} // namespace tavo
