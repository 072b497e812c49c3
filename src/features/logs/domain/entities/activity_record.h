#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace tavo {

// Stored as one byte: the position in the enumeration.
enum class ActivityType { info, success, warning, error };

QString activityTypeName(ActivityType type);

// One entry of the user-visible activity log.
struct ActivityRecord {
    // Decimal microseconds since the epoch of the creation time; also the record's box key.
    QString id;
    QString message;
    // Time of creation in UTC (the same instant as id, at millisecond precision). Shown in
    // local time: toString, toJson and the logs screen convert it.
    QDateTime timestamp;
    ActivityType type = ActivityType::info;

    static ActivityRecord create(const QString& message, ActivityType type);

    // ISO-8601 text of the timestamp in local time, as the text and JSON forms show it.
    QString localTimeText() const;
    QString toString() const;
    QJsonObject toJson() const;
    bool operator==(const ActivityRecord&) const = default;
};

} // namespace tavo
