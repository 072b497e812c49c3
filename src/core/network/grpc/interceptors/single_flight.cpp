/*
 * Runs an operation once and lets any number of waiters share its outcome. run awaits the
 * operation, stores any failure, marks it done, calls onFinished and then emits finished, which
 * wakes every waiter suspended in wait.
 */
#include "core/network/grpc/interceptors/single_flight.h"

#include <qcoro/qcorosignal.h>

namespace tavo {

std::shared_ptr<SharedOperation> SharedOperation::start(std::function<QCoro::Task<void>()> operation,
                                                        std::function<void(SharedOperation*)> onFinished) {
    auto self = std::make_shared<SharedOperation>();
    run(self, std::move(operation), std::move(onFinished));
    return self;
}

QCoro::Task<void> SharedOperation::run(std::shared_ptr<SharedOperation> self,
                                       std::function<QCoro::Task<void>()> operation,
                                       std::function<void(SharedOperation*)> onFinished) {
    try {
        co_await operation();
    } catch (...) {
        self->failure_ = std::current_exception();
    }
    // Set before onFinished and the signal, so a wait begun from either sees the operation done.
    self->done_ = true;
    onFinished(self.get());
    Q_EMIT self->finished();
}

QCoro::Task<void> SharedOperation::wait() {
    if (!done_)
        co_await qCoro(this, &SharedOperation::finished);
    if (failure_)
        std::rethrow_exception(failure_);
}

} // namespace tavo
