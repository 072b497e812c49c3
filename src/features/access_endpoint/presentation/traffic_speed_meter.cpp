/*
 * Derives speeds from the difference between a counter sample and the previous one. The difference
 * is divided by the growth in session duration when there is some, else by the wall-clock gap,
 * else by one second.
 */
#include "features/access_endpoint/presentation/traffic_speed_meter.h"

namespace tavo {

namespace {
double kilobitsPerSecond(qint64 bytes, double seconds) {
    // Bytes to kilobits: 250000 bytes over 2 s gives 250000*8/2/1000 = 1000 Kbps.
    return bytes > 0 ? static_cast<double>(bytes) * 8 / seconds / 1000 : 0;
}
} // namespace

void TrafficSpeedMeter::add(const vpn::VpnStats& sample, const QDateTime& now) {
    const double interval = intervalSeconds(sample, now);
    // Counters that went backwards (a new session's) keep the speeds shown.
    if (previous_ && sample.bytesSent >= previous_->bytesSent && sample.bytesReceived >= previous_->bytesReceived) {
        uploadKbps_ = kilobitsPerSecond(sample.bytesSent - previous_->bytesSent, interval);
        downloadKbps_ = kilobitsPerSecond(sample.bytesReceived - previous_->bytesReceived, interval);
    }
    // The sample is kept even when counters went backwards, so the next sample compares against
    // the new session.
    previous_ = sample;
    previousTime_ = now;
}

double TrafficSpeedMeter::intervalSeconds(const vpn::VpnStats& sample, const QDateTime& now) const {
    if (previous_ && sample.durationSeconds - previous_->durationSeconds > 0)
        return static_cast<double>(sample.durationSeconds - previous_->durationSeconds);
    if (previousTime_) {
        const qint64 ms = previousTime_->msecsTo(now);
        if (ms > 0)
            return static_cast<double>(ms) / 1000;
    }
    return 1;
}

void TrafficSpeedMeter::reset() {
    uploadKbps_ = 0;
    downloadKbps_ = 0;
    previous_.reset();
    previousTime_.reset();
}

} // namespace tavo
