/*
 * Forwards the two connection.NetworkSiteService methods through auth, then logging, then the
 * channel. Unlike the auth client, it takes its default options from CallOptionsService.
 */
#include "core/network/grpc/clients/network_site_service_client.h"

#include "core/network/grpc/interceptors/auth_interceptor.h"
#include "core/network/grpc/interceptors/logging_interceptor.h"
#include "core/network/grpc/options/call_options_service.h"

namespace tavo {

NetworkSiteServiceClient::NetworkSiteServiceClient(GrpcChannel& channel, AuthInterceptor& auth,
                                                   LoggingInterceptor& logging, const CallOptionsService& options)
    : GrpcServiceClient(channel, {&auth, &logging}, [&options] { return options.authCallOptions(); }) {}

QCoro::Task<connection::ListAccessibleSitesResponse>
NetworkSiteServiceClient::listAccessibleSites(connection::ListAccessibleSitesRequest request,
                                              std::optional<CallOptions> options) {
    // Caller options, when given, are merged over these defaults rather than replacing them.
    co_return co_await call<connection::ListAccessibleSitesResponse>(
        "/connection.NetworkSiteService/ListAccessibleSites", request, std::move(options));
}

QCoro::Task<connection::IssueOneTimeCredentialResponse>
NetworkSiteServiceClient::issueOneTimeCredential(connection::IssueOneTimeCredentialRequest request,
                                                 std::optional<CallOptions> options) {
    co_return co_await call<connection::IssueOneTimeCredentialResponse>(
        "/connection.NetworkSiteService/IssueOneTimeCredential", request, std::move(options));
}

} // namespace tavo
