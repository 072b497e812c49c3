#pragma once

#include <QString>

#include <optional>

namespace tavo {

// The outcome of one TCP latency probe.
struct NetworkProbeResult {
    bool reachable = false;
    qint64 responseTime = 0; // whole milliseconds, connect plus close (or until the failure)
    std::optional<QString> error;
    std::optional<QString> serverInfo; // host + ":" + port when reachable

    bool operator==(const NetworkProbeResult&) const = default;
};

} // namespace tavo
