/*
 * Converts the backend's protobuf endpoint and credential messages into the endpoint and ticket
 * entities, one field at a time, turning each std::string into a QString.
 */
#include "features/access_endpoint/data/mappers/access_endpoint_mapper.h"

namespace tavo {

namespace {

// QString::fromStdString reads the bytes as UTF-8; an empty protobuf string gives an empty
// QString.
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

AccessEndpoint AccessEndpointMapper::toEntity(const connection::NetworkSiteEndpoint& message) {
    return AccessEndpoint{
        .siteId = text(message.site_id()),
        .siteName = text(message.site_name()),
        .region = text(message.region()),
        .location = text(message.location()),
        .endpointId = text(message.endpoint_id()),
        .endpointAddress = text(message.endpoint_address()),
        .endpointPort = message.endpoint_port(),
        .protocol = text(message.protocol()),
        .label = text(message.label()),
    };
}

// The message's one_time_password becomes the ticket's password, and both the seconds and the
// nanoseconds of expires_at go to UtcInstant::fromTimestamp.
ConnectionTicket AccessEndpointMapper::toEntity(const connection::IssueOneTimeCredentialResponse& message) {
    return ConnectionTicket{
        .siteId = text(message.site_id()),
        .siteName = text(message.site_name()),
        .endpointAddress = text(message.endpoint_address()),
        .endpointPort = message.endpoint_port(),
        .username = text(message.username()),
        .password = text(message.one_time_password()),
        .expiresAt = UtcInstant::fromTimestamp(message.expires_at().seconds(), message.expires_at().nanos()),
    };
}

} // namespace tavo
