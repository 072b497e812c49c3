#pragma once

#include "core/public_service/domain/entities/check_version_response.h"

#include <qcoro/qcorotask.h>

namespace tavo {

// The backend's public service: calls that need no sign-in.
class PublicServiceRepository {
public:
    virtual ~PublicServiceRepository() = default;
    virtual QCoro::Task<CheckVersionResponse> checkVersion(QString currentVersion, QString platform) = 0;
};

} // namespace tavo
