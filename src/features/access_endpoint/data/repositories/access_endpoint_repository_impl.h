#pragma once

#include "features/access_endpoint/domain/repositories/access_endpoint_repository.h"
#include "shared/mixins/repository_guard_mixin.h"

namespace tavo {

class NetworkSiteServiceClient;

// The endpoint list and the one-time credentials from the backend's NetworkSiteService, on the
// authenticated client.
class AccessEndpointRepositoryImpl final : public AccessEndpointRepository, private RepositoryGuardMixin {
public:
    AccessEndpointRepositoryImpl(NetworkSiteServiceClient& client, const GrpcErrorMapper& errorMapper);

    QCoro::Task<QList<AccessEndpoint>> listAccessibleEndpoints() override;
    QCoro::Task<ConnectionTicket> issueOneTimeCredential(QString endpointId) override;

private:
    NetworkSiteServiceClient& client_;
};

} // namespace tavo
