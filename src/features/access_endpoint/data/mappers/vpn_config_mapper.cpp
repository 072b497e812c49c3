#include "features/access_endpoint/data/mappers/vpn_config_mapper.h"

namespace tavo {

namespace {

// An IPv6 literal goes into a URL in brackets ("https://[fd00::1]:443/"); without them the port
// would read as part of the address.
QString _urlHost(const QString& address) {
    if (address.contains(QLatin1Char(':')) && !address.startsWith(QLatin1Char('[')))
        return QLatin1Char('[') + address + QLatin1Char(']');
    return address;
}

} // namespace

vpn::VpnConfig toVpnConfig(const ConnectionTicket& ticket, const QString& endpointId) {
    vpn::VpnConfig config;
    config.serverUrl = QStringLiteral("https") + QStringLiteral("://") + _urlHost(ticket.endpointAddress) +
                       QLatin1Char(':') + QString::number(ticket.endpointPort) + QLatin1Char('/');
    config.serverPort = ticket.endpointPort;
    config.username = ticket.username;
    config.password = ticket.password;
    config.userAgent = QStringLiteral("TAVO/1.0");
    config.disableDtls = false;
    config.endpointId = endpointId;
    return config;
}

} // namespace tavo
