#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tavo {

namespace signal_wait_detail {

template<typename... Args>
struct ValueOf {
    using type = std::tuple<std::remove_cvref_t<Args>...>;
};
template<typename Arg>
struct ValueOf<Arg> {
    using type = std::remove_cvref_t<Arg>;
};

template<typename Signal>
struct SignalValue;
template<typename Sender, typename... Args>
struct SignalValue<void (Sender::*)(Args...)> : ValueOf<Args...> {};

} // namespace signal_wait_detail

// What a signal carries: its one argument, or a tuple of all of them (empty for none).
template<typename Signal>
using SignalValue = typename signal_wait_detail::SignalValue<Signal>::type;

struct SignalWaitLimits {
    // The wait ends when this object is destroyed (the one whose work the waiting coroutine does).
    const QObject* owner = nullptr;
    // Negative: no limit.
    std::chrono::milliseconds timeout{-1};
};

// The awaiter behind waitForSignal. A coroutine suspended on QCoro's signal wait is never resumed
// once the sender is destroyed, nor once the event loop has stopped, and its frame (with all it
// holds) stays allocated for good. This wait also ends when the sender or the owner is destroyed:
// at once, inside that destruction, so that the waiting coroutine can finish even at exit.
template<typename Sender, typename Signal>
class SignalWait {
public:
    using Value = SignalValue<Signal>;

    SignalWait(Sender* sender, Signal signal, SignalWaitLimits limits)
        : sender_(sender), signal_(signal), owner_(limits.owner), owned_(limits.owner != nullptr),
          timeout_(limits.timeout) {
        timer_.setSingleShot(true);
    }
    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;

    // Awaited through a plain pointer: GCC 12 copies an awaited lvalue, and this one holds
    // connections to itself.
    auto operator co_await() & noexcept {
        struct Awaiter {
            SignalWait* wait;
            bool await_ready() const noexcept { return wait->ready(); }
            void await_suspend(std::coroutine_handle<> waiting) { wait->suspend(waiting); }
            std::optional<Value> await_resume() { return std::move(wait->value_); }
        };
        return Awaiter{this};
    }

private:
    bool ready() const noexcept { return !sender_ || (owned_ && !owner_); }

    void suspend(std::coroutine_handle<> waiting) {
        waiting_ = waiting;
        // The signal and the time limit resume through the event loop, never inside an emission
        // of an object that the resumed coroutine may free; `receiver_` goes with this wait and
        // takes calls still queued for it along.
        connections_[0] = QObject::connect(
            sender_.data(), signal_, &receiver_,
            [this](auto&&... args) {
                if (!waiting_)
                    return;
                value_.emplace(std::forward<decltype(args)>(args)...);
                finish();
            },
            Qt::QueuedConnection);
        connections_[1] = QObject::connect(sender_.data(), &QObject::destroyed, &receiver_, [this] { finish(); });
        if (owned_)
            connections_[2] = QObject::connect(owner_.data(), &QObject::destroyed, &receiver_, [this] { finish(); });
        if (timeout_.count() >= 0) {
            connections_[3] = QObject::connect(&timer_, &QTimer::timeout, &receiver_, [this] { finish(); },
                                               Qt::QueuedConnection);
            timer_.start(timeout_);
        }
    }

    void finish() {
        if (!waiting_)
            return;
        for (const QMetaObject::Connection& connection : connections_)
            QObject::disconnect(connection);
        timer_.stop();
        std::exchange(waiting_, {}).resume();
    }

    QPointer<Sender> sender_;
    Signal signal_;
    QPointer<const QObject> owner_;
    bool owned_;
    std::chrono::milliseconds timeout_;
    QObject receiver_;
    QTimer timer_;
    QMetaObject::Connection connections_[4];
    std::coroutine_handle<> waiting_;
    std::optional<Value> value_;
};

// Waits for `signal` of `sender`, as qCoro(sender, signal) does, and gives its value; but ends
// with no value when time runs out or when the sender or `limits.owner` is destroyed first. After an end without a value
// the coroutine must not touch what went: check the owner (a QPointer) before going on.
template<typename Sender, typename Signal>
QCoro::Task<std::optional<SignalValue<Signal>>> waitForSignal(Sender* sender, Signal signal,
                                                              SignalWaitLimits limits = {}) {
    SignalWait<Sender, Signal> wait(sender, signal, limits);
    co_return co_await wait;
}

} // namespace tavo
