/*
 * Maps latency to bars by inclusive thresholds: none or ≤0 ms gives 0, 50 ms still gives 5, and
 * 501 ms gives 1.
 */
#include "features/access_endpoint/presentation/signal_level.h"

namespace tavo {

int signalLevelForLatency(std::optional<qint64> latencyMs) {
    if (!latencyMs || *latencyMs <= 0)
        return 0;
    if (*latencyMs <= 50)
        return 5;
    if (*latencyMs <= 100)
        return 4;
    if (*latencyMs <= 200)
        return 3;
    if (*latencyMs <= 500)
        return 2;
    return 1;
}

} // namespace tavo
