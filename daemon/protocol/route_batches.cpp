#include "protocol/route_batches.h"

#include "protocol/message_limits.h"

namespace tavo::daemon {
namespace {

// Bytes a route adds to its batch: the route and its field's tag and length prefix.
template <typename Route>
size_t encodedSize(const Route& route) {
    const size_t size = route.ByteSizeLong();
    return size + 1 + google::protobuf::io::CodedOutputStream::VarintSize64(size);
}

template <typename Batch>
std::vector<DaemonRequest> split(const Batch& whole, Batch* (DaemonRequest::*mutableBatch)()) {
    std::vector<DaemonRequest> requests;
    Batch* current = nullptr;
    size_t currentSize = 0;
    for (const auto& route : whole.routes()) {
        const size_t size = encodedSize(route);
        if (!current || static_cast<size_t>(current->routes_size()) >= kMaxRoutesPerRequest ||
            currentSize + size > kMaxRouteRequestSize) {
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
        return {batch};
    }
}

} // namespace tavo::daemon
