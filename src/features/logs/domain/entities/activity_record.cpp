/*
 * Gives activity kinds their lower-case names and builds, prints and serialises activity records.
 */
#include "features/logs/domain/entities/activity_record.h"

#include <chrono>

namespace tavo {

QString activityTypeName(ActivityType type) {
    switch (type) {
    case ActivityType::success:
        return QStringLiteral("success");
    case ActivityType::warning:
        return QStringLiteral("warning");
    case ActivityType::error:
        return QStringLiteral("error");
    case ActivityType::info:
        break;
    }
    // The info case, and any value outside the four enumerators, ends up here as "info".
    return QStringLiteral("info");
}

ActivityRecord ActivityRecord::create(const QString& message, ActivityType type) {
    // One reading of the clock gives both the id (microseconds) and the timestamp.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Rounds toward the earlier millisecond, also before the epoch. For example, -1500 µs gives
    // -((1500 + 999) / 1000) = -2 ms, where plain division would give -1.
    const qint64 millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    return ActivityRecord{QString::number(micros), message, QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC), type};
}

QString ActivityRecord::localTimeText() const {
    return timestamp.toLocalTime().toString(Qt::ISODateWithMs);
}

QString ActivityRecord::toString() const {
    return QStringLiteral("ActivityRecord(id: %1, message: %2, timestamp: %3, type: ActivityType.%4)")
        .arg(id, message, localTimeText(), activityTypeName(type));
}

QJsonObject ActivityRecord::toJson() const {
    // Like toString, the JSON carries the timestamp as local-time text from localTimeText, not as
    // the stored UTC value.
    return QJsonObject{
        {"id", id}, {"message", message}, {"timestamp", localTimeText()}, {"type", activityTypeName(type)}};
}

} // namespace tavo
