#pragma once

#include "features/logs/domain/entities/activity_record.h"
#include "shared/activity/activity_sink.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace tavo {

class ActivitiesNotifier;

// Collects activity entries from every producer and hands them to the notifier in batches:
// a burst is delivered 500 ms after its last entry. Recording never fails for the caller.
class ActivityRecorder : public QObject, public ActivitySink {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounce{500};

    explicit ActivityRecorder(QObject* parent = nullptr);

    // The notifier is created after the recorder (it needs the recorder to clear the buffer).
    void setNotifier(ActivitiesNotifier* notifier) { notifier_ = notifier; }

    void info(const QString& message) override { add(ActivityRecord::create(message, ActivityType::info)); }
    void success(const QString& message) override { add(ActivityRecord::create(message, ActivityType::success)); }
    void warning(const QString& message) override { add(ActivityRecord::create(message, ActivityType::warning)); }
    void error(const QString& message) override { add(ActivityRecord::create(message, ActivityType::error)); }
    void add(const ActivityRecord& record);

    // Drops every queued entry and the pending delivery.
    void clearBuffer();

private:
    QCoro::Task<void> flush();

    ActivitiesNotifier* notifier_ = nullptr;
    QList<ActivityRecord> buffer_;
    QTimer flushTimer_;
};

} // namespace tavo
