/*
 * Picks the colour of each activity kind for the light or dark theme, and formats a timestamp as
 * local time for a row.
 */
#include "features/logs/presentation/activity_item_style.h"

namespace tavo {

QColor activityTypeColor(ActivityType type, Brightness brightness) {
    const bool dark = brightness == Brightness::dark;
    switch (type) {
    case ActivityType::success:
        return QColor::fromRgba(dark ? 0xFF66BB6A : 0xFF4CAF50);
    case ActivityType::warning:
        return QColor::fromRgba(dark ? 0xFFFFA726 : 0xFFFF9800);
    case ActivityType::error:
        return QColor::fromRgba(dark ? 0xFFEF5350 : 0xFFF44336);
    case ActivityType::info:
        break;
    }
    // Info, and any value outside the enumerators, gets one grey that is used in both themes.
    return QColor::fromRgba(0xFF8A8E9B);
}

QString activityTimeText(const QDateTime& timestamp) {
    return timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace tavo
