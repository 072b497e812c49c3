/*
 * Implements the endpoint repository over the NetworkSiteService client. Each call wraps its
 * request and its mapping in a coroutine lambda. It then hands the lambda to the mixin's runGuard,
 * with a label naming the operation; the guard was built with the given gRPC error mapper.
 */
#include "features/access_endpoint/data/repositories/access_endpoint_repository_impl.h"

#include "core/network/grpc/clients/network_site_service_client.h"
#include "features/access_endpoint/data/mappers/access_endpoint_mapper.h"

namespace tavo {

AccessEndpointRepositoryImpl::AccessEndpointRepositoryImpl(NetworkSiteServiceClient& client,
                                                           const GrpcErrorMapper& errorMapper)
    : RepositoryGuardMixin(&errorMapper), client_(client) {}

QCoro::Task<QList<AccessEndpoint>> AccessEndpointRepositoryImpl::listAccessibleEndpoints() {
    // Captures `this`, so the repository must outlive the task; runGuard is what invokes the
    // lambda.
    auto list = [this]() -> QCoro::Task<QList<AccessEndpoint>> {
        const connection::ListAccessibleSitesResponse response = co_await client_.listAccessibleSites({});
        QList<AccessEndpoint> endpoints;
        // Reserves one slot per site in the response; the sites are appended in the response's
        // order.
        endpoints.reserve(response.sites_size());
        for (const connection::NetworkSiteEndpoint& site : response.sites())
            endpoints.append(AccessEndpointMapper::toEntity(site));
        co_return endpoints;
    };
    co_return co_await runGuard<QList<AccessEndpoint>>(QStringLiteral("获取接入点列表"), list);
}

QCoro::Task<ConnectionTicket> AccessEndpointRepositoryImpl::issueOneTimeCredential(QString endpointId) {
    // The endpoint id is captured by value, so the lambda holds its own copy of the id.
    auto issue = [this, endpointId]() -> QCoro::Task<ConnectionTicket> {
        connection::IssueOneTimeCredentialRequest request;
        // The id goes into the request as a UTF-8 std::string.
        request.set_endpoint_id(endpointId.toStdString());
        // The response is mapped straight into a ticket; this layer keeps no credential.
        co_return AccessEndpointMapper::toEntity(co_await client_.issueOneTimeCredential(std::move(request)));
    };
    co_return co_await runGuard<ConnectionTicket>(QStringLiteral("签发连接凭据"), issue);
}

} // namespace tavo
