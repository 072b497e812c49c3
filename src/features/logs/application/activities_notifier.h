#pragma once

#include "core/state/async_notifier.h"
#include "features/logs/domain/entities/activity_record.h"

#include <QList>

namespace tavo {

class ActivityRecorder;
class ActivityRepository;
class AppToast;

using ActivityList = QList<ActivityRecord>;

// The activity log behind the logs screen: the newest 1000 entries, oldest first.
class ActivitiesNotifier : public AsyncNotifier<ActivityList> {
    Q_OBJECT
public:
    static constexpr qsizetype maxEntries = 1000;

    ActivitiesNotifier(StateContainer& container, ActivityRepository& repository, ActivityRecorder& recorder,
                       AppToast& toast);

    // Appends a batch; the screen updates at once, persisting follows (its failure is only logged).
    QCoro::Task<void> add(ActivityList batch);
    // Clears the log and the store; queued, undelivered entries are dropped too.
    QCoro::Task<void> clear();

protected:
    QCoro::Task<ActivityList> build() override;

private:
    ActivityRepository& repository_;
    ActivityRecorder& recorder_;
    AppToast& toast_;
};

} // namespace tavo
