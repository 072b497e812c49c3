#pragma once

#include "shared/exceptions/base_exception.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <optional>

namespace tavo {

// A failed backend call as the gRPC library reports it, before the app maps it to a
// GrpcException. Thrown by the service clients; only the repository guard catches it.
struct GrpcError : std::exception {
    int code = 2;
    std::optional<QString> message;
    // Response trailers in the order the server sent them.
    QList<QPair<QString, QString>> trailers;
    // The serialized google.rpc.Status of the "grpc-status-details-bin" trailer; empty when absent.
    QByteArray details;
    std::optional<QString> rawResponse;

    const char* what() const noexcept override { return "gRPC call failed"; }
    // "GrpcError(code: 14, message: ..., rawResponse: null)" — the form the guard logs.
    QString toString() const;
};

// Turns a GrpcError into the app's GrpcException (the backend error mapping).
class GrpcErrorMapper {
public:
    virtual ~GrpcErrorMapper() = default;
    virtual GrpcException toGrpcException(const GrpcError& error, const QString& stackTrace) const = 0;
};

} // namespace tavo
