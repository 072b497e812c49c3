#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace tavo {

// A moment in UTC with microsecond precision (backend timestamps carry more than QDateTime's
// milliseconds).
class UtcInstant {
public:
    constexpr UtcInstant() = default;
    static constexpr UtcInstant fromMicroseconds(std::int64_t microsecondsSinceEpoch) {
        UtcInstant instant;
        instant.microseconds_ = microsecondsSinceEpoch;
        return instant;
    }
    // A protobuf Timestamp: nanoseconds are cut to whole microseconds.
    static UtcInstant fromTimestamp(std::int64_t seconds, std::int32_t nanos);
    static UtcInstant now();
    static constexpr UtcInstant epoch() { return {}; }

    // ISO-8601 extended form: date, "T", time, an optional fraction and an optional zone ("Z" or
    // ±hh:mm); without a zone the time is local. None when the text is not such a date.
    static std::optional<UtcInstant> parseIso8601(const QString& text);

    std::int64_t microsecondsSinceEpoch() const { return microseconds_; }
    // "2025-03-01T08:00:00.000Z"; six fraction digits when the microseconds are not zero.
    QString toIso8601() const;

    auto operator<=>(const UtcInstant&) const = default;

private:
    std::int64_t microseconds_ = 0;
};

} // namespace tavo
