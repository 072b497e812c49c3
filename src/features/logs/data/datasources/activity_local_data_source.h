#pragma once

#include "features/logs/domain/entities/activity_record.h"

#include <QList>
#include <QStringList>

namespace tavo::boxstore {
class Box;
}

namespace tavo {

// The box "activity_records_box": records stored under their id.
class ActivityLocalDataSource {
public:
    static constexpr const char* boxName = "activity_records_box";

    explicit ActivityLocalDataSource(boxstore::Box& box) : box_(box) {}

    QList<ActivityRecord> getAll() const;
    qsizetype count() const;
    // One batch write; a later record with the same id wins.
    void batchSave(const QList<ActivityRecord>& records);
    // One batch deletion; nothing for an empty list.
    void deleteByIds(const QStringList& ids);
    void deleteAll();

private:
    boxstore::Box& box_;
};

} // namespace tavo
