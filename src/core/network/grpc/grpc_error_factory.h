#pragma once

#include "shared/exceptions/grpc_error.h"

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>
#include <grpcpp/support/string_ref.h>

#include <map>

namespace tavo {

// Builds the GrpcError a service client throws from a failed call: the status code and message,
// the server's trailers as texts (binary "-bin" values base64-encoded) and the serialized
// google.rpc.Status of "grpc-status-details-bin".
class GrpcErrorFactory {
public:
    using Trailers = std::multimap<grpc::string_ref, grpc::string_ref>;

    static GrpcError fromStatus(const grpc::Status& status, const Trailers& trailers);
    // The trailers come from the finished call's context.
    static GrpcError fromStatus(const grpc::Status& status, const grpc::ClientContext& context);
};

} // namespace tavo
