#pragma once

#include "core/network/grpc/unary_call.h"

#include <functional>
#include <optional>
#include <vector>

namespace tavo {

class GrpcChannel;

// What every service client shares: its interceptors (outermost first), the shared channel at
// the end of the chain, and its default call options, which per-call options are merged over.
class GrpcServiceClient {
public:
    using DefaultOptions = std::function<CallOptions()>;

    GrpcServiceClient(GrpcChannel& channel, std::vector<UnaryInterceptor*> interceptors, DefaultOptions defaults = {});
    virtual ~GrpcServiceClient() = default;

protected:
    template <typename Response>
    QCoro::Task<Response> call(const char* method, const google::protobuf::Message& request,
                               std::optional<CallOptions> options) {
        Response response;
        const UnaryCall unaryCall{method, request, response, effectiveOptions(std::move(options))};
        co_await invoke(unaryCall);
        co_return response;
    }

private:
    CallOptions effectiveOptions(std::optional<CallOptions> options) const;
    QCoro::Task<UnaryCallResult> invoke(const UnaryCall& call, std::size_t index = 0);

    GrpcChannel& channel_;
    std::vector<UnaryInterceptor*> interceptors_;
    DefaultOptions defaults_;
};

} // namespace tavo
