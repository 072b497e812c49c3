/*
 * Renders a log line as text, with its timestamp in ISO form with milliseconds.
 */
#include "core/vpn/domain/entities/vpn_log.h"

namespace tavo::vpn {

QString VpnLog::toString() const {
    return QStringLiteral("VpnLog(level: %1, message: %2, timestamp: %3)")
        .arg(logLevelName(level), message, timestamp.toString(Qt::ISODateWithMs));
}

} // namespace tavo::vpn
