/*
 * Converts between microseconds since the Unix epoch and protobuf timestamps, the system clock and
 * ISO-8601 text. Parsing lets QDateTime resolve date, time and zone at whole seconds and adds the
 * fraction as microseconds; formatting splits the count into seconds and a non-negative sub-second
 * part.
 */
#include "shared/entities/utc_instant.h"

#include <QDateTime>
#include <QRegularExpression>

#include <chrono>

namespace tavo {

namespace {

constexpr std::int64_t microsPerMilli = 1000;
constexpr std::int64_t microsPerSecond = 1000 * 1000;

// Floor division, so instants before the epoch split correctly.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    // C++ division truncates toward zero, so -1 / 1000000 is 0; the remainder is non-zero and the
    // signs differ, giving -1.
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

} // namespace

UtcInstant UtcInstant::fromTimestamp(std::int64_t seconds, std::int32_t nanos) {
    // Nanoseconds are truncated toward zero, so 1999 nanoseconds become 1 microsecond.
    return fromMicroseconds(seconds * microsPerSecond + nanos / 1000);
}

UtcInstant UtcInstant::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

std::optional<UtcInstant> UtcInstant::parseIso8601(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Pads or cuts the fraction to six digits: "5" becomes 500000, "123456789" becomes 123456, and
    // no fraction gives 0.
    const QString fraction = match.captured(7).leftJustified(6, QLatin1Char('0')).left(6);
    const std::int64_t micros = fraction.toLongLong();

    const QString zone = match.captured(8);
    QDateTime moment;
    if (zone.isEmpty()) {
        moment = QDateTime(date, time, Qt::LocalTime);
    } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        moment = QDateTime(date, time, Qt::UTC);
    } else {
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int hours = digits.mid(1, 2).toInt();
        // A zone of "+08" has no minute digits; "+05:30" and "+0530" both give 19800 seconds east.
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        const int sign = digits.startsWith(QLatin1Char('-')) ? -1 : 1;
        moment = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    }
    if (!moment.isValid())
        return std::nullopt;
    // The QTime carries no milliseconds, so the fraction is added on top of whole seconds.
    return fromMicroseconds(moment.toMSecsSinceEpoch() * microsPerMilli + micros);
}

QString UtcInstant::toIso8601() const {
    const std::int64_t seconds = floorDiv(microseconds_, microsPerSecond);
    // For -1 microseconds, seconds is -1 and micros 999999, formatted as
    // 1969-12-31T23:59:59.999999Z.
    const std::int64_t micros = microseconds_ - seconds * microsPerSecond;
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const QString fraction = micros % microsPerMilli == 0
                                 ? QStringLiteral("%1").arg(micros / microsPerMilli, 3, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.') + fraction + QLatin1Char('Z');
}

} // namespace tavo
