/*
 * Buffers activity entries and delivers them to the notifier in one batch after a quiet period.
 * Each new entry restarts a single-shot timer. Delivery failures are only logged, so producers
 * never see them.
 */
#include "features/logs/application/activity_recorder.h"

#include "core/logging/app_logger.h"
#include "features/logs/application/activities_notifier.h"
#include "shared/exceptions/failure_text.h"
#include "shared/exceptions/stack_trace.h"

namespace tavo {

ActivityRecorder::ActivityRecorder(QObject* parent) : QObject(parent) {
    // Single-shot, so one quiet period produces exactly one flush.
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(debounce);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { flush(); });
}

void ActivityRecorder::add(const ActivityRecord& record) {
    buffer_.append(record);
    flushTimer_.start(); // restarts: delivery waits for a quiet half second
}

void ActivityRecorder::clearBuffer() {
    buffer_.clear();
    flushTimer_.stop();
}

QCoro::Task<void> ActivityRecorder::flush() {
    // Without a notifier, the entries stay buffered for a later flush.
    if (buffer_.isEmpty() || !notifier_)
        co_return;
    // Taking the buffer and leaving it empty means entries recorded during the await form the next
    // batch.
    const QList<ActivityRecord> batch = std::exchange(buffer_, {});
    try {
        co_await notifier_->add(batch);
    } catch (...) {
        AppLogger::forName(QStringLiteral("ActivityRecorder"))
            .error(QStringLiteral("Failed to flush activities"), failureText(std::current_exception()),
                   captureStackTrace());
    }
}

} // namespace tavo
