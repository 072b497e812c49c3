#pragma once

#include "tavo_daemon.pb.h"

#include <vector>

namespace tavo::daemon {

// Splits a batch of routes (addRoutes, removeRoutes, addIPv6Routes or removeIPv6Routes) of any
// length into requests of the same operation that each stay within the batch limits, the routes in
// their order; the replies' outcomes, joined in the same order, answer the whole batch. Any other
// request comes back alone.
std::vector<DaemonRequest> splitRouteBatch(const DaemonRequest& batch);

// Appends a one-route request (addRoute, removeRoute, addIPv6Route or removeIPv6Route) to the batch
// of its kind; any other request is left out.
void addToRouteBatch(DaemonRequest& batch, const DaemonRequest& route);

// How many routes a batch request carries (0 for any other request).
int routeCountOf(const DaemonRequest& batch);

} // namespace tavo::daemon
