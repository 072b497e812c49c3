/*
 * Declares the repository that implements the activity log's domain interface. It holds a
 * reference to a local data source that it does not own and that must outlive it. maxRecords
 * bounds both what getAll returns and what trimRecords leaves stored.
 */
#pragma once

#include "features/logs/domain/repositories/activity_repository.h"
#include "shared/mixins/repository_guard_mixin.h"

namespace tavo {

class ActivityLocalDataSource;

class ActivityRepositoryImpl : public ActivityRepository, private RepositoryGuardMixin {
public:
    static constexpr qsizetype maxRecords = 1000;

    explicit ActivityRepositoryImpl(ActivityLocalDataSource& dataSource) : dataSource_(dataSource) {}

    QCoro::Task<QList<ActivityRecord>> getAll() override;
    QCoro::Task<void> batchAdd(QList<ActivityRecord> records) override;
    QCoro::Task<void> clear() override;

private:
    void trimRecords();

    ActivityLocalDataSource& dataSource_;
};

} // namespace tavo
