#pragma once

#include "core/network/grpc/unary_call.h"

namespace tavo {

// One log line when a call starts and one when it ends (logger "gRPC.unary"); the call itself
// passes unchanged.
class LoggingInterceptor final : public UnaryInterceptor {
public:
    QCoro::Task<UnaryCallResult> interceptUnary(const UnaryCall& call, const UnaryInvoker& invoker) override;
};

} // namespace tavo
