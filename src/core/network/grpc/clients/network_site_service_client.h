/*
 * Declares the typed NetworkSiteService client: two awaitable methods, each taking its request by
 * value and optional call options.
 */
#pragma once

#include "core/network/grpc/clients/grpc_service_client.h"

#include "connection/network_site.grpc.pb.h"

namespace tavo {

class AuthInterceptor;
class CallOptionsService;
class LoggingInterceptor;

// Client of connection.NetworkSiteService; authenticated call options by default.
class NetworkSiteServiceClient final : public GrpcServiceClient {
public:
    // Everything passed here is held by reference or pointer, including the options service, so
    // each must outlive the client.
    NetworkSiteServiceClient(GrpcChannel& channel, AuthInterceptor& auth, LoggingInterceptor& logging,
                             const CallOptionsService& options);

    QCoro::Task<connection::ListAccessibleSitesResponse>
    listAccessibleSites(connection::ListAccessibleSitesRequest request, std::optional<CallOptions> options = {});
    QCoro::Task<connection::IssueOneTimeCredentialResponse>
    issueOneTimeCredential(connection::IssueOneTimeCredentialRequest request, std::optional<CallOptions> options = {});
};

} // namespace tavo
