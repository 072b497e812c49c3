#pragma once

#include <QString>

#include <google/protobuf/any.pb.h>
#include <grpcpp/support/status.h>

#include <chrono>
#include <functional>
#include <vector>

namespace tavo::devbackend {

class BackendLog;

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
    static grpc::Status guarded(BackendLog& log, const char* method, const std::function<grpc::Status()>& handler);
};

} // namespace tavo::devbackend
