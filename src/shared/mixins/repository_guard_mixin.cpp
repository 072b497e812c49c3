/*
 * Converts any failure that escapes a repository call into one of the app's failure types and logs
 * it under the Repository logger. The app's own failures pass through unchanged and are not
 * logged. gRPC, box store and platform failures each map to their own exception with a fresh stack
 * trace, and anything else becomes an UNKNOWN_ERROR AppException.
 */
#include "shared/mixins/repository_guard_mixin.h"

#include "core/logging/app_logger.h"
#include "platform/platform_exception.h"
#include "shared/exceptions/base_exception.h"
#include "shared/exceptions/failure_text.h"
#include "shared/exceptions/stack_trace.h"

#include <boxstore/box_store_error.h>

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("Repository"));
}

} // namespace

void RepositoryGuardMixin::rethrowGuarded(const QString& label, std::exception_ptr failure) const {
    const QString failed = label + QStringLiteral(" failed: ");
    try {
        std::rethrow_exception(failure);
    } catch (const BaseException&) {
        // Already an app failure: it is rethrown as is and not logged a second time.
        throw;
    } catch (const GrpcError& grpc) {
        logger().error(failed + grpc.toString());
        // Without a mapper, every gRPC failure becomes code UNKNOWN, using the server's message or
        // UNKNOWN when there is none.
        if (grpcErrorMapper_)
            throw grpcErrorMapper_->toGrpcException(grpc, captureStackTrace());
        throw GrpcException(QStringLiteral("UNKNOWN"), grpc.message.value_or(QStringLiteral("UNKNOWN")),
                            grpc.toString(), captureStackTrace());
    } catch (const boxstore::BoxStoreError& store) {
        const QString text = QString::fromStdString(store.toString());
        logger().error(failed + text);
        throw StorageException(QStringLiteral("BOX_STORE_ERROR"), QString::fromUtf8(store.what()), text,
                               captureStackTrace());
    } catch (const PlatformException& platform) {
        logger().error(failed + QStringLiteral("PlatformException(code=%1, message=%2)")
                                    .arg(platform.code, platform.message.value_or(QStringLiteral("null"))));
        std::optional<QString> details;
        if (platform.details.isValid())
            details = platform.details.toString();
        // An absent message and an empty one both fall back to the generic platform text.
        const QString message = platform.message.value_or(QString());
        throw AppException(platform.code, message.isEmpty() ? QStringLiteral("Platform error") : message, details,
                           captureStackTrace());
    } catch (...) {
    }
    // Unmatched types leave the try and land here; failureText identifies them again for the log
    // and for the exception details.
    const QString text = failureText(failure);
    logger().error(failed + text);
    throw AppException(QStringLiteral("UNKNOWN_ERROR"), QStringLiteral("发生未知错误"),
                       label + QStringLiteral(": ") + text, captureStackTrace());
}

} // namespace tavo
