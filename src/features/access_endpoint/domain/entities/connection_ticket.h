#pragma once

#include "shared/entities/utc_instant.h"

#include <QString>

namespace tavo {

// The one-time credential for one endpoint. Its text form never holds the credential.
struct ConnectionTicket {
    QString siteId;
    QString siteName;
    QString endpointAddress;
    qint64 endpointPort = 0;
    QString username;
    QString password;
    UtcInstant expiresAt;

    bool isExpired() const { return UtcInstant::now() > expiresAt; }

    // "ConnectionTicket(siteId: …, siteName: …, expired: …)"
    QString toString() const;
    // Tickets are the same ticket when site and user name agree.
    bool operator==(const ConnectionTicket& other) const {
        return siteId == other.siteId && username == other.username;
    }
};

size_t qHash(const ConnectionTicket& ticket, size_t seed = 0);

} // namespace tavo
