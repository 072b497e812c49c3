#pragma once

#include "core/public_service/domain/entities/agreement_document.h"
#include "core/public_service/domain/entities/check_version_response.h"

#include <qcoro/qcorotask.h>

namespace tavo {

// The backend's public service: calls that need no sign-in (the version check, the agreement
// documents).
class PublicServiceRepository {
public:
    virtual ~PublicServiceRepository() = default;
    virtual QCoro::Task<CheckVersionResponse> checkVersion(QString currentVersion, QString platform) = 0;
    virtual QCoro::Task<AgreementDocument> getUserAgreement() = 0;
    virtual QCoro::Task<AgreementDocument> getUserPrivacyAgreement() = 0;
};

} // namespace tavo
