#pragma once

#include "features/access_endpoint/domain/entities/access_endpoint.h"
#include "features/access_endpoint/domain/entities/connection_ticket.h"

#include "connection/network_site.pb.h"

namespace tavo {

// From the backend's messages to the endpoint and ticket entities; absent fields give empty
// texts and 0. The ticket keeps neither the protocol, the label nor the traffic limit.
class AccessEndpointMapper {
public:
    static AccessEndpoint toEntity(const connection::NetworkSiteEndpoint& message);
    static ConnectionTicket toEntity(const connection::IssueOneTimeCredentialResponse& message);
};

} // namespace tavo
