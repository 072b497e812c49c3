/*
 * Declares the repository that answers the public, sign-in-free backend calls through a
 * PublicServiceClient. Errors go through the private RepositoryGuardMixin, which the constructor
 * hands the error mapper.
 */
#pragma once

#include "core/public_service/domain/repositories/public_service_repository.h"
#include "shared/mixins/repository_guard_mixin.h"

namespace tavo {

// Only a reference is held here, so a forward declaration suffices.
class PublicServiceClient;

// The backend's public.PublicService on the public client (public call options).
class PublicServiceRepositoryImpl final : public PublicServiceRepository, private RepositoryGuardMixin {
public:
    PublicServiceRepositoryImpl(PublicServiceClient& client, const GrpcErrorMapper& errorMapper);

    QCoro::Task<CheckVersionResponse> checkVersion(QString currentVersion, QString platform) override;
    QCoro::Task<AgreementDocument> getUserAgreement() override;
    QCoro::Task<AgreementDocument> getUserPrivacyAgreement() override;

private:
    // Held by reference: the client must outlive this repository.
    PublicServiceClient& client_;
};

} // namespace tavo
