#pragma once

#include "dev_backend_options.h"

#include <grpcpp/support/server_interceptor.h>

namespace tavo::devbackend {

// Hands the method path and the client metadata of every call to DevBackendOptions::callSink
// (tests check what reached the server).
class CallRecorderFactory final : public grpc::experimental::ServerInterceptorFactoryInterface {
public:
    explicit CallRecorderFactory(DevBackendOptions::CallSink sink) : sink_(std::move(sink)) {}
    grpc::experimental::Interceptor* CreateServerInterceptor(grpc::experimental::ServerRpcInfo* info) override;

private:
    DevBackendOptions::CallSink sink_;
};

} // namespace tavo::devbackend
