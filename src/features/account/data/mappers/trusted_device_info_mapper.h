#pragma once

#include "features/account/domain/entities/trusted_device.h"

#include "user/trusted_device.pb.h"

namespace tavo {

// From the backend's device message to the entity, field by field; absent times read as the epoch.
class TrustedDeviceInfoMapper {
public:
    static TrustedDevice toEntity(const user::TrustedDeviceInfo& message);
};

} // namespace tavo
