/*
 * Builds the options for each call and walks the interceptor chain recursively, down to the
 * channel.
 */
#include "core/network/grpc/clients/grpc_service_client.h"

#include "core/network/grpc/channel/grpc_channel.h"

namespace tavo {

GrpcServiceClient::GrpcServiceClient(GrpcChannel& channel, std::vector<UnaryInterceptor*> interceptors,
                                     DefaultOptions defaults)
    : channel_(channel), interceptors_(std::move(interceptors)), defaults_(std::move(defaults)) {}

CallOptions GrpcServiceClient::effectiveOptions(std::optional<CallOptions> options) const {
    // Without defaults, absent options become default-built CallOptions. With defaults, the
    // factory runs on every call, so the values in force at that moment are used.
    if (!defaults_)
        return options.value_or(CallOptions{});
    if (!options)
        return defaults_();
    return options->mergedOver(defaults_());
}

QCoro::Task<UnaryCallResult> GrpcServiceClient::invoke(const UnaryCall& call, std::size_t index) {
    if (index == interceptors_.size())
        co_return co_await channel_.unary(call);
    // Each step captures its own index, so next() of interceptor i enters i+1. With interceptors
    // [a, b], the order is a, then b, then the channel.
    const UnaryInvoker next = [this, index](const UnaryCall& inner) { return invoke(inner, index + 1); };
    co_return co_await interceptors_[index]->interceptUnary(call, next);
}

} // namespace tavo
