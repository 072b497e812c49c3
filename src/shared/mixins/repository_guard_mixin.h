#pragma once

#include "shared/exceptions/grpc_error.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace tavo {

// Runs every storage, platform and backend call of a repository so that only the app's failure
// types leave it; failures are logged through the logger "Repository".
class RepositoryGuardMixin {
protected:
    explicit RepositoryGuardMixin(const GrpcErrorMapper* grpcErrorMapper = nullptr)
        : grpcErrorMapper_(grpcErrorMapper) {}

    template <typename T>
    QCoro::Task<T> runGuard(QString label, std::function<QCoro::Task<T>()> action) const {
        std::exception_ptr failure;
        try {
            co_return co_await action();
        } catch (...) {
            failure = std::current_exception();
        }
        rethrowGuarded(label, failure);
    }

    // Logs `failure` and throws it as one of the app's failure types.
    [[noreturn]] void rethrowGuarded(const QString& label, std::exception_ptr failure) const;

private:
    const GrpcErrorMapper* grpcErrorMapper_;
};

} // namespace tavo
