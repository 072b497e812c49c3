#pragma once

#include "core/network/grpc/call_canceller.h"
#include "core/network/grpc/unary_call.h"

#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace tavo {

// What AuthInterceptor hands back to the caller in place of the real call, so the caller keeps
// one response across a replay: one value or one failure, the headers and trailers (each
// settled once; later attempts are ignored) and a link to the attempt running now.
class ProxyClientCall : public QObject {
    Q_OBJECT
public:
    static constexpr const char* path = "/tavo.auth.AuthInterceptor/Proxy";

    void emitData(std::unique_ptr<google::protobuf::Message> value);
    void closeStream();
    void closeWithError(std::exception_ptr failure);
    // None settles with an empty map.
    void resolveHeaders(std::optional<GrpcMetadata> headers);
    void resolveTrailers(std::optional<GrpcMetadata> trailers);
    // Closes the stream with CANCELLED if still open, then cancels the running attempt.
    void cancel();
    void setCurrentAttempt(std::shared_ptr<CallCanceller> attempt) { attempt_ = std::move(attempt); }

    bool isClosed() const { return closed_; }
    // Waits until the stream is closed; copies the value into `response` or throws the failure.
    QCoro::Task<UnaryCallResult> result(google::protobuf::Message& response);

Q_SIGNALS:
    void closed();

private:
    void close();

    bool closed_ = false;
    std::unique_ptr<google::protobuf::Message> value_;
    std::exception_ptr failure_;
    std::optional<GrpcMetadata> headers_;
    std::optional<GrpcMetadata> trailers_;
    std::shared_ptr<CallCanceller> attempt_;
};

} // namespace tavo
