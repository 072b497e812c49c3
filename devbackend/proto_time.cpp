/*
 * Splits milliseconds since the epoch into seconds and nanos, borrowing a second when negative:
 * -1500 ms gives seconds -2, nanos 500000000.
 */
#include "proto_time.h"

namespace tavo::devbackend {

void ProtoTime::fill(google::protobuf::Timestamp* timestamp, const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    qint64 remainder = ms % 1000;
    if (remainder < 0) { // nanos must be non-negative
        remainder += 1000;
        --seconds;
    }
    timestamp->set_seconds(seconds);
    timestamp->set_nanos(static_cast<int>(remainder * 1000000));
}

} // namespace tavo::devbackend
