#pragma once

#include "core/vpn/domain/entities/vpn_config.h"
#include "features/access_endpoint/domain/entities/connection_ticket.h"

namespace tavo {

// A ticket as the engine's connection parameters: "https://address:port/", the one-time user
// and password, DTLS on (the user's setting is applied afterwards).
vpn::VpnConfig toVpnConfig(const ConnectionTicket& ticket, const QString& endpointId);

} // namespace tavo
