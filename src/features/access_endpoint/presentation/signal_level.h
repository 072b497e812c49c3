#pragma once

#include <QtGlobal>

#include <optional>

namespace tavo {

// Bars lit on an endpoint card (0 to 5) for its measured latency in whole milliseconds.
int signalLevelForLatency(std::optional<qint64> latencyMs);

} // namespace tavo
