/*
 * Reads and writes activity records in one box, keyed by record id. Every operation maps directly
 * onto a single box call.
 */
#include "features/logs/data/datasources/activity_local_data_source.h"

#include <boxstore/box.h>

namespace tavo {

QList<ActivityRecord> ActivityLocalDataSource::getAll() const {
    QList<ActivityRecord> records;
    for (const auto& value : box_.values())
        if (value.holdsRecord<ActivityRecord>())
            records.append(value.asRecord<ActivityRecord>());
    return records;
}

qsizetype ActivityLocalDataSource::count() const {
    // Counts every entry in the box, whether or not it holds a record.
    return static_cast<qsizetype>(box_.length());
}

void ActivityLocalDataSource::batchSave(const QList<ActivityRecord>& records) {
    std::vector<std::pair<boxstore::BoxKey, boxstore::Value>> entries;
    entries.reserve(records.size());
    for (const auto& record : records)
        entries.emplace_back(record.id.toStdString(), boxstore::Value::record(record));
    box_.putAll(std::move(entries));
}

void ActivityLocalDataSource::deleteByIds(const QStringList& ids) {
    // An empty list returns early and makes no box call.
    if (ids.isEmpty())
        return;
    std::vector<boxstore::BoxKey> keys;
    keys.reserve(ids.size());
    for (const auto& id : ids)
        keys.emplace_back(id.toStdString());
    box_.deleteAll(keys);
}

void ActivityLocalDataSource::deleteAll() {
    box_.clear();
}

} // namespace tavo
