#pragma once

#include "core/vpn/domain/entities/vpn_stats.h"

#include <QDateTime>

#include <optional>

namespace tavo {

// Upload and download speed (kilobits per second) from successive traffic counters of one
// session: each sample is compared with the one before it, over the session clock's interval
// when it moved, else over the wall clock's.
class TrafficSpeedMeter {
public:
    void add(const vpn::VpnStats& sample, const QDateTime& now);
    // Speeds 0 and no previous sample: the next session starts from scratch.
    void reset();

    double uploadKbps() const { return uploadKbps_; }
    double downloadKbps() const { return downloadKbps_; }

private:
    double intervalSeconds(const vpn::VpnStats& sample, const QDateTime& now) const;

    double uploadKbps_ = 0;
    double downloadKbps_ = 0;
    std::optional<vpn::VpnStats> previous_;
    std::optional<QDateTime> previousTime_;
};

} // namespace tavo
