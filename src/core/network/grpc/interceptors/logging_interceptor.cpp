/*
 * Wraps every unary call in log lines. A debug line names the method and says whether the options
 * hold an authorization entry. On success a debug line gives the elapsed milliseconds. On failure
 * an error line is written and the failure is rethrown unchanged, so the call's outcome is never
 * altered.
 */
#include "core/network/grpc/interceptors/logging_interceptor.h"

#include "core/logging/app_logger.h"
#include "shared/exceptions/failure_text.h"
#include "shared/exceptions/grpc_error.h"

#include <QElapsedTimer>

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("gRPC.unary"));
}

// A GrpcError without a message gives e.g. "[gRPC] × [/user.UserService/GetMyProfile] code=16
// message=null"; other failures use failureText.
QString failureLine(const QString& method, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const GrpcError& error) {
        return QStringLiteral("[gRPC] × [%1] code=%2 message=%3")
            .arg(method, QString::number(error.code), error.message.value_or(QStringLiteral("null")));
    } catch (...) {
    }
    return QStringLiteral("[gRPC] × [%1] %2").arg(method, failureText(failure));
}

} // namespace

QCoro::Task<UnaryCallResult> LoggingInterceptor::interceptUnary(const UnaryCall& call, const UnaryInvoker& invoker) {
    const QString method = QString::fromLatin1(call.method);
    QElapsedTimer elapsed;
    elapsed.start();
    logger().debug(QStringLiteral("[gRPC] → [") + method + QStringLiteral("]  auth=") +
                   (call.options.contains("authorization") ? QStringLiteral("yes") : QStringLiteral("no")));
    std::exception_ptr failure;
    try {
        UnaryCallResult result = co_await invoker(call);
        logger().debug(QStringLiteral("[gRPC] ← [") + method + QStringLiteral("]  ") +
                       QString::number(elapsed.elapsed()) + QStringLiteral("ms"));
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    logger().error(failureLine(method, failure));
    std::rethrow_exception(failure);
}

} // namespace tavo
