#pragma once

#include "core/network/grpc/options/call_options.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace google::protobuf {
class Message;
}

namespace tavo {

// What a finished unary call hands back besides its response message.
struct UnaryCallResult {
    GrpcMetadata headers;
    GrpcMetadata trailers;
};

// One unary call as it travels down the interceptor chain (passed by reference: each step
// awaits the next, so the caller's call outlives it). `method` is the full path
// ("/auth.AuthService/LoginWithPassword", a literal that lives for the whole process); the
// response is filled on success; a failed call throws GrpcError.
struct UnaryCall {
    const char* method;
    const google::protobuf::Message& request;
    google::protobuf::Message& response;
    CallOptions options;
};

// The next step of the chain: the inner interceptor or the channel.
using UnaryInvoker = std::function<QCoro::Task<UnaryCallResult>(const UnaryCall& call)>;

// A decorator around the unary calls of a client.
class UnaryInterceptor {
public:
    virtual ~UnaryInterceptor() = default;
    virtual QCoro::Task<UnaryCallResult> interceptUnary(const UnaryCall& call, const UnaryInvoker& invoker) = 0;
};

} // namespace tavo
