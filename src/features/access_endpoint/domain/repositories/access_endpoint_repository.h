#pragma once

#include "features/access_endpoint/domain/entities/access_endpoint.h"
#include "features/access_endpoint/domain/entities/connection_ticket.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace tavo {

// The endpoints the signed-in user may reach, and their one-time credentials.
class AccessEndpointRepository {
public:
    virtual ~AccessEndpointRepository() = default;
    // In the backend's order.
    virtual QCoro::Task<QList<AccessEndpoint>> listAccessibleEndpoints() = 0;
    // A new credential on every call; nothing is cached.
    virtual QCoro::Task<ConnectionTicket> issueOneTimeCredential(QString endpointId) = 0;
};

} // namespace tavo
