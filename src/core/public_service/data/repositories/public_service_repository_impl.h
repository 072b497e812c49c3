#pragma once

#include "core/public_service/domain/repositories/public_service_repository.h"
#include "shared/mixins/repository_guard_mixin.h"

namespace tavo {

class PublicServiceClient;

// The version check on the backend's public.PublicService.
class PublicServiceRepositoryImpl final : public PublicServiceRepository, private RepositoryGuardMixin {
public:
    PublicServiceRepositoryImpl(PublicServiceClient& client, const GrpcErrorMapper& errorMapper);

    QCoro::Task<CheckVersionResponse> checkVersion(QString currentVersion, QString platform) override;

private:
    PublicServiceClient& client_;
};

} // namespace tavo
