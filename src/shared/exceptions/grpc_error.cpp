/*
 * Formats a GrpcError for log lines, writing "null" wherever the message or raw response is
 * absent.
 */
#include "shared/exceptions/grpc_error.h"

namespace tavo {

namespace {
QString orNull(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("null");
}
} // namespace

QString GrpcError::toString() const {
    return QStringLiteral("GrpcError(code: %1, message: %2, rawResponse: %3)")
        .arg(QString::number(code), orNull(message), orNull(rawResponse));
}

} // namespace tavo
