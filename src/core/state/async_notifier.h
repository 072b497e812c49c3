#pragma once

#include "core/state/async_value.h"
#include "core/state/state_container.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <functional>

namespace tavo {

// A holder of an asynchronous value. Its own fetch (`build`) runs at start and whenever a watched
// holder changes; a failing fetch is retried by the container's retry policy while the state
// stays loading. Explicit actions run once through `guardState`.
template <typename T>
class AsyncNotifier : public StateNotifierBase {
public:
    using StateNotifierBase::StateNotifierBase;

    const AsyncValue<T>& state() const { return state_; }

    // Runs the first build; the owner calls it once the holder is fully constructed.
    void start() {
        if (started_)
            return;
        started_ = true;
        rebuild();
    }

    // Discards the state, the last data value included, and builds again from scratch: a retry
    // the user asked for.
    void invalidate() {
        container().retryRequested();
        started_ = true;
        setState(AsyncValue<T>::loading());
        rebuild();
    }

    // Forgets the state once nobody shows it: a running build drops its outcome, and the next
    // start() fetches afresh.
    void discard() {
        ++generation_;
        started_ = false;
        setState(AsyncValue<T>::loading());
    }

    // The first settled value: data, or the failure thrown.
    QCoro::Task<T> future() {
        start();
        QPointer<StateNotifierBase> alive(this);
        while (alive && state_.isLoading())
            co_await qCoro(static_cast<StateNotifierBase*>(this), &StateNotifierBase::stateChanged);
        if (state_.hasError())
            std::rethrow_exception(state_.error());
        co_return *state_.value();
    }

protected:
    virtual QCoro::Task<T> build() = 0;

    void setState(AsyncValue<T> next) {
        if (next == state_)
            return;
        state_ = std::move(next);
        announceChange();
    }
    void setData(T value) { setState(AsyncValue<T>::data(std::move(value))); }

    // Runs an explicit action once: data with its result, or an error carrying the last value.
    QCoro::Task<void> guardState(std::function<QCoro::Task<T>()> action) {
        QPointer<StateNotifierBase> alive(this);
        std::exception_ptr failure;
        try {
            T value = co_await action();
            if (alive)
                setData(std::move(value));
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive)
            setState(AsyncValue<T>::error(failure, state_.value()));
    }

    // Re-runs the build when `other` changes, once this holder has been started.
    void watch(StateNotifierBase& other) {
        QObject::connect(&other, &StateNotifierBase::stateChanged, this, [this] {
            if (started_)
                rebuild();
        });
    }

    // Called each time a build's value has become the state.
    virtual void didBuild() {}

    void rebuild() {
        // A newer build supersedes a running one; the older one drops its outcome.
        runBuild(++generation_);
    }

private:
    QCoro::Task<void> runBuild(quint64 generation) {
        QPointer<StateNotifierBase> alive(this);
        const auto current = [&] { return alive && generation == generation_; };
        setState(AsyncValue<T>::loading(state_.value()));
        const RetryPolicy& policy = container().retryPolicy();
        for (int retry = 0;; ++retry) {
            std::exception_ptr failure;
            try {
                T value = co_await build();
                if (current()) {
                    setData(std::move(value));
                    didBuild();
                }
                co_return;
            } catch (...) {
                failure = std::current_exception();
            }
            if (!current())
                co_return;
            if (retry >= policy.maxRetries || !RetryPolicy::retries(failure)) {
                setState(AsyncValue<T>::error(failure, state_.value()));
                co_return;
            }
            co_await QCoro::sleepFor(policy.delayBefore(retry + 1));
            if (!current())
                co_return;
        }
    }

    AsyncValue<T> state_ = AsyncValue<T>::loading();
    bool started_ = false;
    quint64 generation_ = 0;
};

} // namespace tavo
