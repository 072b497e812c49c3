#pragma once

#include <QString>

namespace tavo {

// A speed in kilobits per second as the status card shows it: the number with one decimal and
// its unit, "0.0" "Kbps" below 1000, "1.2" "Mbps" from 1000 on.
struct SpeedText {
    QString value;
    QString unit;

    static SpeedText of(double kilobitsPerSecond);
    // value + "/" + unit ("1.2/Mbps")
    QString toString() const;
    bool operator==(const SpeedText&) const = default;
};

} // namespace tavo
