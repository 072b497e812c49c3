#include "core/vpn/data/platform/desktop/daemon/blocking_call.h"

#include "core/vpn/data/platform/desktop/daemon/blocking_call_threads.h"

#include <QCoreApplication>

#include <coroutine>
#include <exception>
#include <memory>

namespace tavo::vpn {

namespace {

// Shares the call and its outcome with the pool thread by pointer only: the awaiter itself holds
// nothing that the frame and the pool thread would both destroy.
struct BlockingCallAwaiter {
    std::shared_ptr<std::function<void()>> call;
    std::shared_ptr<std::exception_ptr> failure;

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting) {
        // A thread of its own, not Qt's global pool: the pool's teardown in ~QCoreApplication races
        // with its idle threads in this Qt version and aborts the process now and then. Daemon
        // calls from the main thread are few (preflight, teardown), so a thread each costs nothing.
        BlockingCallThreads::instance().start([call = call, failure = failure, awaiting] {
            try {
                (*call)();
            } catch (...) {
                *failure = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        });
    }

    void await_resume() const {
        if (*failure)
            std::rethrow_exception(*failure);
    }
};

} // namespace

QCoro::Task<void> runBlocking(std::function<void()> call) {
    BlockingCallAwaiter awaiter{std::make_shared<std::function<void()>>(std::move(call)),
                                std::make_shared<std::exception_ptr>()};
    co_await awaiter;
}

} // namespace tavo::vpn
