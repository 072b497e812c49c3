#pragma once

#include "shared/entities/brightness.h"
#include "features/logs/domain/entities/activity_record.h"

#include <QColor>

namespace tavo {

// How an entry of the logs screen looks: the colour of its kind in each theme, and its time.
QColor activityTypeColor(ActivityType type, Brightness brightness);
// "yyyy-MM-dd HH:mm:ss" in local time.
QString activityTimeText(const QDateTime& timestamp);

} // namespace tavo
