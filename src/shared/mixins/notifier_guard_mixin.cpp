/*
 * Reports the outcomes of user actions: each call writes to the activity log first and then raises
 * a toast only when its option is show. Errors are resolved to a title and description, and only
 * the log line carries the action label. Info messages never toast.
 */
#include "shared/mixins/notifier_guard_mixin.h"

#include "shared/activity/activity_sink.h"
#include "shared/exceptions/error_message.h"
#include "shared/toast/app_toast.h"

namespace tavo {

void NotifierGuardMixin::showError(std::exception_ptr error, const QString& label, Toast toast) {
    const ErrorMessage resolved = resolveErrorMessage(error);
    activity_.error(label + QStringLiteral(": ") + resolved.description);
    if (toast == Toast::show)
        toast_.error(resolved.title, resolved.description);
}

void NotifierGuardMixin::showSuccess(const QString& message, Toast toast) {
    activity_.success(message);
    if (toast == Toast::show)
        toast_.success(message);
}

void NotifierGuardMixin::showWarning(const QString& message, Toast toast) {
    activity_.warning(message);
    if (toast == Toast::show)
        toast_.warning(message);
}

void NotifierGuardMixin::showInfo(const QString& message) {
    activity_.info(message);
}

} // namespace tavo
