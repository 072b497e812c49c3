#pragma once

#include <QString>

#include <optional>

namespace tavo::vpn {

// The daemon's readiness as the host reports it.
struct DaemonPreflightResult {
    QString status; // "ready", "installed", "requiresApproval", "updated" or "failed"
    std::optional<QString> error;

    bool isReady() const { return status == QLatin1String("ready") || status == QLatin1String("installed"); }
    bool operator==(const DaemonPreflightResult&) const = default;
    // "DaemonPreflightResult(status: ..., error: ...)"
    QString toString() const {
        return QStringLiteral("DaemonPreflightResult(status: %1, error: %2)")
            .arg(status, error.value_or(QStringLiteral("null")));
    }
};

} // namespace tavo::vpn
