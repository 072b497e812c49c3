/*
 * Gives the ticket a text form that shows only the site and whether it has expired, never the user
 * name or password. Its hash uses the same two fields as operator==.
 */
#include "features/access_endpoint/domain/entities/connection_ticket.h"

#include <QHash>

namespace tavo {

QString ConnectionTicket::toString() const {
    // isExpired() reads the current clock, so the same ticket can print false now and true later.
    return QStringLiteral("ConnectionTicket(siteId: %1, siteName: %2, expired: %3)")
        .arg(siteId, siteName, isExpired() ? QStringLiteral("true") : QStringLiteral("false"));
}

size_t qHash(const ConnectionTicket& ticket, size_t seed) {
    return qHashMulti(seed, ticket.siteId, ticket.username);
}

} // namespace tavo
