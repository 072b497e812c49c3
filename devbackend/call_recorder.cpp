/*
 * Creates one server interceptor per call. At the hook where the client's initial metadata has
 * arrived, the interceptor copies every key and value into owned strings and passes them, with the
 * method path, to the sink. It then lets the call go on.
 */
#include "call_recorder.h"

namespace tavo::devbackend {

namespace {

class CallRecorder final : public grpc::experimental::Interceptor {
public:
    CallRecorder(std::string method, const DevBackendOptions::CallSink& sink) : method_(std::move(method)), sink_(sink) {}

    void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
        using grpc::experimental::InterceptionHookPoints;
        if (methods->QueryInterceptionHookPoint(InterceptionHookPoints::POST_RECV_INITIAL_METADATA)) {
            DevBackendOptions::Metadata metadata;
            for (const auto& [key, value] : *methods->GetRecvInitialMetadata())
                metadata.emplace_back(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
            sink_(method_, metadata);
        }
        // Proceed runs at every hook point, not only the recorded one; without it the call would
        // not continue.
        methods->Proceed();
    }

private:
    std::string method_;
    // This is a reference to the factory's sink, so the factory must outlive every interceptor it
    // creates.
    const DevBackendOptions::CallSink& sink_;
};

} // namespace

grpc::experimental::Interceptor* CallRecorderFactory::CreateServerInterceptor(grpc::experimental::ServerRpcInfo* info) {
    return new CallRecorder(info->method(), sink_);
}

} // namespace tavo::devbackend
