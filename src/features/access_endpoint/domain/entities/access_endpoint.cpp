/*
 * Text forms and hashing for an endpoint. The hash uses only endpointId, which agrees with
 * operator== comparing ids alone, so QHash and QSet treat two endpoints with the same id as one
 * key.
 */
#include "features/access_endpoint/domain/entities/access_endpoint.h"

#include <QHash>

namespace tavo {

QString AccessEndpoint::fullAddress() const {
    return endpointAddress + QLatin1Char(':') + QString::number(endpointPort);
}

QString AccessEndpoint::displayName() const {
    return label.isEmpty() ? fullAddress() : label;
}

QString AccessEndpoint::locationDescription() const {
    // No separator: region "A" and location "B" give "AB", and two empty parts give an empty text.
    return region + location;
}

QString AccessEndpoint::toString() const {
    return QStringLiteral("AccessEndpoint(siteId: %1, siteName: %2, region: %3, location: %4, endpointId: %5, "
                          "endpointAddress: %6, endpointPort: %7, protocol: %8, label: %9)")
        .arg(siteId, siteName, region, location, endpointId, endpointAddress, QString::number(endpointPort), protocol,
             label);
}

size_t qHash(const AccessEndpoint& endpoint, size_t seed) {
    return qHash(endpoint.endpointId, seed);
}

} // namespace tavo
