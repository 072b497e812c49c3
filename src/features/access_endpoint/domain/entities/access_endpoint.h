#pragma once

#include <QString>

namespace tavo {

// One VPN gateway of one network site that the signed-in user may reach. Two endpoints are the
// same endpoint when their ids are equal, whatever else differs.
struct AccessEndpoint {
    QString siteId;
    QString siteName;
    QString region;
    QString location;
    QString endpointId;
    QString endpointAddress; // host name or IP address
    qint64 endpointPort = 0;
    QString protocol;
    QString label;

    // address + ":" + port
    QString fullAddress() const;
    // The label, or the full address when the label is empty.
    QString displayName() const;
    // Region immediately followed by location.
    QString locationDescription() const;

    QString toString() const;
    bool operator==(const AccessEndpoint& other) const { return endpointId == other.endpointId; }
};

size_t qHash(const AccessEndpoint& endpoint, size_t seed = 0);

} // namespace tavo
