/*
 * Splits batch route requests into smaller requests that respect the per-request route count and
 * byte budget, and builds batches from single-route requests. split walks the routes in order,
 * estimating each one's encoded size, and opens a new request whenever adding the route would pass
 * either limit; the public functions pick the batch field by the request's oneof case, passing
 * split a member-function pointer to the matching mutable accessor.
 */
#include "protocol/route_batches.h"

#include "protocol/message_limits.h"

namespace tavo::daemon {
namespace {

// Bytes a route adds to its batch: the route and its field's tag and length prefix.
template <typename Route>
size_t encodedSize(const Route& route) {
    const size_t size = route.ByteSizeLong();
    // One byte counts the field tag, and the varint is the length prefix: a 20-byte route adds 22
    // bytes to its batch.
    return size + 1 + google::protobuf::io::CodedOutputStream::VarintSize64(size);
}

template <typename Batch>
std::vector<DaemonRequest> split(const Batch& whole, Batch* (DaemonRequest::*mutableBatch)()) {
    std::vector<DaemonRequest> requests;
    Batch* current = nullptr;
    size_t currentSize = 0;
    for (const auto& route : whole.routes()) {
        const size_t size = encodedSize(route);
        // 600 small routes come out as requests of 256, 256 and 88. A single route above the byte
        // budget still goes out, alone in a fresh request, since the budget is only checked before
        // adding. An empty batch yields no requests at all.
        if (!current || static_cast<size_t>(current->routes_size()) >= kMaxRoutesPerRequest ||
            currentSize + size > kMaxRouteRequestSize) {
            // Appends a default request; calling the mutable accessor on it sets the oneof to the
            // batch kind and returns the empty batch to fill.
            current = (requests.emplace_back().*mutableBatch)();
            currentSize = 0;
        }
        *current->add_routes() = route;
        currentSize += size;
    }
    return requests;
}

} // namespace

std::vector<DaemonRequest> splitRouteBatch(const DaemonRequest& batch) {
    switch (batch.operation_case()) {
    case DaemonRequest::kAddRoutes:
        return split(batch.add_routes(), &DaemonRequest::mutable_add_routes);
    case DaemonRequest::kRemoveRoutes:
        return split(batch.remove_routes(), &DaemonRequest::mutable_remove_routes);
    case DaemonRequest::kAddIpv6Routes:
        return split(batch.add_ipv6_routes(), &DaemonRequest::mutable_add_ipv6_routes);
    case DaemonRequest::kRemoveIpv6Routes:
        return split(batch.remove_ipv6_routes(), &DaemonRequest::mutable_remove_ipv6_routes);
    default:
        // Any other request comes back as a one-element vector holding a copy.
        return {batch};
    }
}

// The mutable batch accessor switches batch's oneof to the route's kind, so adding a route of
// another kind to a batch clears the routes it already held.
void addToRouteBatch(DaemonRequest& batch, const DaemonRequest& route) {
    switch (route.operation_case()) {
    case DaemonRequest::kAddRoute:
        *batch.mutable_add_routes()->add_routes() = route.add_route();
        break;
    case DaemonRequest::kRemoveRoute:
        *batch.mutable_remove_routes()->add_routes() = route.remove_route();
        break;
    case DaemonRequest::kAddIpv6Route:
        *batch.mutable_add_ipv6_routes()->add_routes() = route.add_ipv6_route();
        break;
    case DaemonRequest::kRemoveIpv6Route:
        *batch.mutable_remove_ipv6_routes()->add_routes() = route.remove_ipv6_route();
        break;
    // Requests other than the four single-route kinds leave the batch untouched.
    default:
        break;
    }
}

int routeCountOf(const DaemonRequest& batch) {
    switch (batch.operation_case()) {
    case DaemonRequest::kAddRoutes:
        return batch.add_routes().routes_size();
    case DaemonRequest::kRemoveRoutes:
        return batch.remove_routes().routes_size();
    case DaemonRequest::kAddIpv6Routes:
        return batch.add_ipv6_routes().routes_size();
    case DaemonRequest::kRemoveIpv6Routes:
        return batch.remove_ipv6_routes().routes_size();
    default:
        return 0;
    }
}

} // namespace tavo::daemon
