#pragma once

#include "shared/entities/network_probe_result.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace tavo {

constexpr std::chrono::milliseconds kProbeConnectTimeout{5000};

// The TCP connect latency of host:port: connect (at most 5 s), close, and the time both took in
// whole milliseconds. Never fails: refused, timed-out and unresolvable targets give reachable
// false with the failure's text. Runs on the calling thread's event loop; any number of probes
// can run side by side. When `owner` is destroyed the probe ends at once (unreachable), so that
// nothing of it outlives the one who asked, even at exit.
QCoro::Task<NetworkProbeResult> probeTcpLatency(QString host, qint64 port,
                                                std::chrono::milliseconds connectTimeout = kProbeConnectTimeout,
                                                const QObject* owner = nullptr);

} // namespace tavo
