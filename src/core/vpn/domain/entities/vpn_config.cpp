/*
 * Gives VpnConfig a text form that leaves out the password, and a hash over all seven fields,
 * password included, so that configs comparing equal also hash alike.
 */
#include "core/vpn/domain/entities/vpn_config.h"

namespace tavo::vpn {

QString VpnConfig::toString() const {
    // serverPort gets its own arg call so the qint64 prints as a decimal number. disableDtls
    // becomes "true" or "false", and the four strings fill %3 to %6 in one multi-argument call.
    return QStringLiteral("VpnConfig(serverUrl: %1, serverPort: %2, username: %3, userAgent: %4, disableDtls: %5, "
                          "endpointId: %6)")
        .arg(serverUrl)
        .arg(serverPort)
        .arg(username, userAgent, disableDtls ? QStringLiteral("true") : QStringLiteral("false"), endpointId);
}

size_t qHash(const VpnConfig& config, size_t seed) {
    return qHashMulti(seed, config.serverUrl, config.serverPort, config.username, config.password, config.userAgent,
                      config.disableDtls, config.endpointId);
}

} // namespace tavo::vpn
