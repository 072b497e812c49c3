/*
 * Formats a kilobit rate with one decimal and switches to Mbps at 1000: 999.96 gives "1000.0"
 * Kbps, and 1234 gives "1.2" Mbps.
 */
#include "features/access_endpoint/presentation/speed_text.h"

namespace tavo {

SpeedText SpeedText::of(double kilobitsPerSecond) {
    if (kilobitsPerSecond >= 1000)
        return {QString::number(kilobitsPerSecond / 1000, 'f', 1), QStringLiteral("Mbps")};
    return {QString::number(kilobitsPerSecond, 'f', 1), QStringLiteral("Kbps")};
}

QString SpeedText::toString() const {
    return value + u'/' + unit;
}

} // namespace tavo
