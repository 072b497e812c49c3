#pragma once

#include "features/logs/domain/entities/activity_record.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace tavo {

class ActivityRepository {
public:
    virtual ~ActivityRepository() = default;
    // Stored records, oldest first, at most the newest 1000.
    virtual QCoro::Task<QList<ActivityRecord>> getAll() = 0;
    // Saves the batch, then trims the store to the newest 1000 records.
    virtual QCoro::Task<void> batchAdd(QList<ActivityRecord> records) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

} // namespace tavo
