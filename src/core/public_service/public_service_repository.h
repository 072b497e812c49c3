#pragma once

#include "core/public_service/agreement_document.h"

#include <qcoro/qcorotask.h>

namespace tavo {

// The backend's public documents (no session needed).
class PublicServiceRepository {
public:
    virtual ~PublicServiceRepository() = default;
    virtual QCoro::Task<AgreementDocument> getUserAgreement() = 0;
    virtual QCoro::Task<AgreementDocument> getUserPrivacyAgreement() = 0;
};

} // namespace tavo
