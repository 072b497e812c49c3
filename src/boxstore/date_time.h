#pragma once

#include <cstdint>

namespace tavo::boxstore {

// A point in time as the box file keeps it: whole milliseconds since the epoch and whether the
// value was in UTC (true) or in local time (false).
struct DateTime {
    std::int64_t millisecondsSinceEpoch = 0;
    bool isUtc = false;

    bool operator==(const DateTime&) const = default;
};

} // namespace tavo::boxstore
