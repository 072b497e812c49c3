#pragma once

#include <QHash>
#include <QtGlobal>

namespace tavo::vpn {

// Traffic counters of the running session.
struct VpnStats {
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
    qint64 packetsSent = 0;
    qint64 packetsReceived = 0;
    qint64 durationSeconds = 0; // whole seconds since the tunnel came up; 0 when not recorded

    bool operator==(const VpnStats&) const = default;
};

inline size_t qHash(const VpnStats& stats, size_t seed = 0) {
    return qHashMulti(seed, stats.bytesSent, stats.bytesReceived, stats.packetsSent, stats.packetsReceived,
                      stats.durationSeconds);
}

} // namespace tavo::vpn
