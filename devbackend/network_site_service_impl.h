#pragma once

#include "backend_core.h"

#include "connection/network_site.grpc.pb.h"

namespace tavo::devbackend {

// connection.NetworkSiteService: the endpoints of the sites the user's group may reach, and a
// fresh one-time VPN credential per request (appended to the ocserv password file when one is
// configured).
class NetworkSiteServiceImpl final : public connection::NetworkSiteService::Service {
public:
    explicit NetworkSiteServiceImpl(BackendCore& core);

    grpc::Status ListAccessibleSites(grpc::ServerContext* context,
                                     const connection::ListAccessibleSitesRequest* request,
                                     connection::ListAccessibleSitesResponse* response) override;
    grpc::Status IssueOneTimeCredential(grpc::ServerContext* context,
                                        const connection::IssueOneTimeCredentialRequest* request,
                                        connection::IssueOneTimeCredentialResponse* response) override;

private:
    BackendCore& core_;
};

} // namespace tavo::devbackend
