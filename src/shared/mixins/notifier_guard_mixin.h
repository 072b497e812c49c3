/*
 * State holders inherit this mixin to wrap user actions. runAction awaits the action and announces
 * success only when a success message is set. On failure it logs and toasts the error, then
 * rethrows it, so callers still receive the original exception. Both sinks are held by reference
 * and must outlive the holder.
 */
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace tavo {

class ActivitySink;
class AppToast;

enum class Toast { show, suppress };

struct ActionOptions {
    std::optional<QString> successMessage;
    // Both toasts default to show; suppressing one still writes the activity log.
    Toast errorToast = Toast::show;
    Toast successToast = Toast::show;
};

// Runs every user-visible action of a state holder: its outcome goes to the activity log and,
// unless suppressed, to a toast. Failures are always passed on to the caller.
class NotifierGuardMixin {
protected:
    NotifierGuardMixin(ActivitySink& activity, AppToast& toast) : activity_(activity), toast_(toast) {}

    template <typename T>
    QCoro::Task<T> runAction(std::function<QCoro::Task<T>()> action, QString label, ActionOptions options = {}) {
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await action();
                // Announcing sits inside the try, so a failure while announcing success is
                // reported and rethrown like a failure of the action itself.
                announceSuccess(options);
                co_return;
            } else {
                T result = co_await action();
                announceSuccess(options);
                co_return result;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached only after a failure, since every successful path co_returns inside the try.
        showError(failure, label, options.errorToast);
        std::rethrow_exception(failure);
    }

    void showError(std::exception_ptr error, const QString& label, Toast toast = Toast::show);
    void showSuccess(const QString& message, Toast toast = Toast::show);
    void showWarning(const QString& message, Toast toast = Toast::show);
    void showInfo(const QString& message);

    ActivitySink& activity() const { return activity_; }
    AppToast& toast() const { return toast_; }

private:
    void announceSuccess(const ActionOptions& options) {
        if (options.successMessage)
            showSuccess(*options.successMessage, options.successToast);
    }

    ActivitySink& activity_;
    AppToast& toast_;
};

} // namespace tavo
