#pragma once

#include <QString>

#include <google/protobuf/any.pb.h>
#include <grpcpp/server_context.h>
#include <grpcpp/support/status.h>

#include <chrono>
#include <functional>
#include <vector>

namespace tavo::devbackend {

struct BackendCore;

// Failed calls in the standard rich error model: the status carries a google.rpc.Status whose
// details are a LocalizedMessage in Chinese (what the client shows), an ErrorInfo with a
// machine-readable reason, and any further detail messages.
class RpcStatus {
public:
    static constexpr const char* kDomain = "tavo.devbackend";

    static grpc::Status error(grpc::StatusCode code, const char* reason, const std::string& message,
                              const QString& localizedMessage, std::vector<google::protobuf::Any> extra = {});

    static google::protobuf::Any retryInfo(std::chrono::seconds delay);
    static google::protobuf::Any badRequest(const char* field, const QString& description);
    static google::protobuf::Any resourceInfo(const char* type, const QString& name, const QString& description);

    // Runs a handler; an exception becomes INTERNAL (and a log line) instead of escaping into gRPC.
    // Runs a handler; `method` is the full path. The call's metadata goes to the call sink
    // first when the options have one (tests).
    static grpc::Status guarded(const BackendCore& core, const grpc::ServerContext* context, const char* method,
                                const std::function<grpc::Status()>& handler);
};

} // namespace tavo::devbackend
