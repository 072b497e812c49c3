#pragma once

#include <QHash>
#include <QString>

namespace tavo::vpn {

// The parameters of one connection attempt. The text form leaves the password out.
struct VpnConfig {
    QString serverUrl; // "https://" + address + ":" + port + "/"
    qint64 serverPort = 0;
    QString username; // one-time user name
    QString password; // one-time password
    QString userAgent = QStringLiteral("TAVO/1.0");
    bool disableDtls = false;
    QString endpointId;

    bool operator==(const VpnConfig&) const = default;
    QString toString() const;
};

size_t qHash(const VpnConfig& config, size_t seed = 0);

} // namespace tavo::vpn
