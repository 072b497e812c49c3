/*
 * Holds the single outcome that AuthInterceptor delivers to a waiting caller. Attempts settle it
 * through emitData, the resolve methods and one of the two closes. The first close wins and later
 * ones are ignored. The closed signal wakes result, which rethrows the stored failure or copies
 * the stored value into the caller's response.
 */
#include "core/network/grpc/interceptors/proxy_client_call.h"

#include "shared/exceptions/grpc_error.h"

#include <QPointer>
#include <google/protobuf/message.h>
#include <qcoro/qcorosignal.h>

namespace tavo {

void ProxyClientCall::emitData(std::unique_ptr<google::protobuf::Message> value) {
    if (closed_ || value_)
        return;
    value_ = std::move(value);
}

void ProxyClientCall::closeStream() {
    if (closed_)
        return;
    close();
}

void ProxyClientCall::closeWithError(std::exception_ptr failure) {
    if (closed_)
        return;
    failure_ = std::move(failure);
    close();
}

void ProxyClientCall::resolveHeaders(std::optional<GrpcMetadata> headers) {
    if (!headers_)
        headers_ = headers ? std::move(*headers) : GrpcMetadata{};
}

void ProxyClientCall::resolveTrailers(std::optional<GrpcMetadata> trailers) {
    if (!trailers_)
        trailers_ = trailers ? std::move(*trailers) : GrpcMetadata{};
}

void ProxyClientCall::cancel() {
    if (!closed_) {
        GrpcError cancelled;
        // Code 1 is the gRPC status CANCELLED.
        cancelled.code = 1;
        cancelled.message = QStringLiteral("Cancelled by the caller");
        closeWithError(std::make_exception_ptr(cancelled));
    }
    // Runs even when already closed, so the attempt in flight is stopped either way.
    if (attempt_)
        attempt_->cancel();
}

void ProxyClientCall::close() {
    closed_ = true;
    Q_EMIT closed();
}

QCoro::Task<UnaryCallResult> ProxyClientCall::result(google::protobuf::Message& response) {
    if (!closed_)
        co_await qCoro(this, &ProxyClientCall::closed);
    if (failure_)
        std::rethrow_exception(failure_);
    if (value_)
        response.CopyFrom(*value_);
    co_return UnaryCallResult{headers_.value_or(GrpcMetadata{}), trailers_.value_or(GrpcMetadata{})};
}

} // namespace tavo
