#pragma once

#include "core/vpn/domain/entities/log_level.h"

#include <QDateTime>
#include <QString>

namespace tavo::vpn {

// One progress line of the library; the message always starts with "[OC] ".
struct VpnLog {
    LogLevel level = LogLevel::info;
    QString message;
    QDateTime timestamp; // local time of receipt

    bool operator==(const VpnLog&) const = default;
    // "VpnLog(level: ..., message: ..., timestamp: ...)"
    QString toString() const;
};

} // namespace tavo::vpn
