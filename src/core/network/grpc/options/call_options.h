#pragma once

#include "core/network/grpc/call_canceller.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo {

// Metadata entries in the order they go on the wire.
using GrpcMetadata = std::vector<std::pair<std::string, std::string>>;

// What a unary call carries besides its request: metadata in order and, when the caller wants to
// be able to abandon it, a canceller. No deadline: calls have no per-call time-out.
struct CallOptions {
    GrpcMetadata metadata;
    std::shared_ptr<CallCanceller> canceller;

    bool contains(std::string_view key) const;
    std::optional<std::string> value(std::string_view key) const;

    // These options over `defaults`: entries of both, ours winning for a key both have.
    CallOptions mergedOver(const CallOptions& defaults) const;
    // A copy whose "authorization" entry is `value`, or without one when `value` is none.
    CallOptions withAuthorization(const std::optional<std::string>& value) const;
};

} // namespace tavo
