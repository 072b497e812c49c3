/*
 * Keeps the activity list in the notifier's state and mirrors it to the repository. Additions
 * update the screen first and then persist the batch. Clearing drops the recorder's queue, then
 * the store, then the state, and reports the outcome by toast.
 */
#include "features/logs/application/activities_notifier.h"

#include "core/logging/app_logger.h"
#include "features/logs/application/activity_recorder.h"
#include "features/logs/domain/repositories/activity_repository.h"
#include "shared/exceptions/error_message.h"
#include "shared/exceptions/failure_text.h"
#include "shared/exceptions/stack_trace.h"
#include "shared/toast/app_toast.h"

namespace tavo {

ActivitiesNotifier::ActivitiesNotifier(StateContainer& container, ActivityRepository& repository,
                                       ActivityRecorder& recorder, AppToast& toast)
    : AsyncNotifier(container, QStringLiteral("ActivitiesNotifier")), repository_(repository), recorder_(recorder),
      toast_(toast) {}

QCoro::Task<ActivityList> ActivitiesNotifier::build() {
    co_return co_await repository_.getAll();
}

QCoro::Task<void> ActivitiesNotifier::add(ActivityList batch) {
    if (batch.isEmpty())
        co_return;
    // Before the first build delivers data, the batch is appended to an empty list.
    ActivityList list = state().value().value_or(ActivityList{});
    list.append(batch);
    // Keeps the newest entries: 990 held plus a batch of 20 make 1010, so sliced(10) keeps the
    // last 1000.
    if (list.size() > maxEntries)
        list = list.sliced(list.size() - maxEntries);
    setData(std::move(list));
    try {
        // Only the new batch is written; a failure leaves the in-memory list as it is.
        co_await repository_.batchAdd(batch);
    } catch (...) {
        AppLogger::forName(QStringLiteral("ActivitiesNotifier"))
            .error(QStringLiteral("Failed to persist activities, data only in memory"),
                   failureText(std::current_exception()), captureStackTrace());
    }
}

QCoro::Task<void> ActivitiesNotifier::clear() {
    // Dropping the queue first stops entries recorded before the clear from arriving after it.
    recorder_.clearBuffer();
    std::exception_ptr failure;
    try {
        co_await repository_.clear();
        // The state is emptied only after the store is cleared, so a failed clear leaves the list
        // on screen.
        setData({});
        toast_.success(QStringLiteral("日志已清空"));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const ErrorMessage message = resolveErrorMessage(failure);
    toast_.error(message.title, message.description);
}

} // namespace tavo
