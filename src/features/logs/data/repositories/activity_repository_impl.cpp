/*
 * Serves the activity log from a local data source, running each public method's work inside
 * runGuard under a short label. Reads sort the stored records oldest first by timestamp and return
 * only the newest maxRecords. Writes save a batch and then trim the store back to the same newest
 * maxRecords. Trimming runs inside the same guarded action and handles its own errors.
 */
#include "features/logs/data/repositories/activity_repository_impl.h"

#include "core/logging/app_logger.h"
#include "features/logs/data/datasources/activity_local_data_source.h"
#include "shared/exceptions/failure_text.h"
#include "shared/exceptions/stack_trace.h"

#include <algorithm>

namespace tavo {

namespace {
const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("ActivityRepositoryImpl"));
}

// A strict ascending comparison. With stable_sort, records that have equal timestamps keep the
// order the data source returned them in.
bool olderFirst(const ActivityRecord& a, const ActivityRecord& b) {
    return a.timestamp < b.timestamp;
}
} // namespace

QCoro::Task<QList<ActivityRecord>> ActivityRepositoryImpl::getAll() {
    co_return co_await runGuard<QList<ActivityRecord>>(QStringLiteral("getAll activities"),
                                                       [this]() -> QCoro::Task<QList<ActivityRecord>> {
                                                           QList<ActivityRecord> records = dataSource_.getAll();
                                                           std::stable_sort(records.begin(), records.end(), olderFirst);
                                                           // Keeps the tail of the sorted list. With 1200
                                                           // records, sliced(200) returns indices 200 to 1199,
                                                           // which are the 1000 newest.
                                                           if (records.size() > maxRecords)
                                                               records = records.sliced(records.size() - maxRecords);
                                                           co_return records;
                                                       });
}

QCoro::Task<void> ActivityRepositoryImpl::batchAdd(QList<ActivityRecord> records) {
    // An empty batch returns before the guard, so nothing is saved, trimmed or logged.
    if (records.isEmpty())
        co_return;
    co_await runGuard<void>(QStringLiteral("batchAdd activities"), [this, &records]() -> QCoro::Task<void> {
        dataSource_.batchSave(records);
        trimRecords();
        co_return;
    });
}

QCoro::Task<void> ActivityRepositoryImpl::clear() {
    co_await runGuard<void>(QStringLiteral("clear activities"), [this]() -> QCoro::Task<void> {
        dataSource_.deleteAll();
        co_return;
    });
}

// Keeps the store at the newest maxRecords records; a failure here leaves the batch saved.
void ActivityRepositoryImpl::trimRecords() {
    try {
        if (dataSource_.count() <= maxRecords)
            return;
        QList<ActivityRecord> records = dataSource_.getAll();
        // The list is sorted newest first, so positions maxRecords and beyond hold the oldest.
        // With 1005 stored, the 5 records at positions 1000 to 1004 are deleted.
        std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return olderFirst(b, a); });
        QStringList stale;
        for (qsizetype i = maxRecords; i < records.size(); ++i)
            stale.append(records[i].id);
        dataSource_.deleteByIds(stale);
        logger().debug(
            QStringLiteral("Trimmed %1 old records, kept %2 newest records").arg(stale.size()).arg(maxRecords));
    } catch (...) {
        // Catches everything, so a failed trim never reaches batchAdd's guard. The error and a
        // stack trace are logged instead.
        logger().error(QStringLiteral("Failed to trim activity records"), failureText(std::current_exception()),
                       captureStackTrace());
    }
}

} // namespace tavo
